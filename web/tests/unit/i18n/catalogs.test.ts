import { describe, expect, it } from 'vitest';
import { en, type CatalogGroup } from '@/i18n/en';
import { ru } from '@/i18n/ru';

// The texts every part of the interface relies on, group by group in catalog
// order. A catalog may hold further texts beside them, never fewer.
const REQUIRED: ReadonlyArray<readonly [string, readonly string[]]> = [
  ['links', ['otherAccount', 'draftOpen', 'openApp']],
  ['app', ['loading', 'retry', 'cancel', 'save', 'close', 'delete', 'remove', 'done', 'back', 'search', 'continue']],
  ['auth', ['confirmPassword', 'passwordMismatch', 'signInTitle', 'signUpTitle', 'subtitleSignIn', 'subtitleSignUp', 'email', 'password', 'name', 'signIn', 'signUp', 'noAccount', 'haveAccount', 'forgot', 'forgotTitle', 'forgotHint', 'sendLink', 'linkSent', 'resetTitle', 'resetDone', 'verifyTitle', 'verifyDone', 'verifyFailed', 'codeTitle', 'codeHint', 'codeLabel', 'confirmCode', 'codeSent', 'resendCode', 'resendIn', 'useAnotherEmail', 'goToApp', 'serverUrl', 'serverHint', 'consent', 'consentAnd', 'terms', 'privacy']],
  ['auth.errors', ['invalid_credentials', 'email_taken', 'weak_password', 'invalid_email', 'rate_limited', 'invalid_token', 'invalid_code', 'email_unavailable', 'verification_cooldown', 'email_not_verified', 'network', 'timeout']],
  ['onboarding', ['title', 'subtitle']],
  ['addAccount', ['title', 'email', 'password', 'name', 'detecting', 'verifying', 'detected', 'manual', 'orPassword', 'signInWith', 'oauthWaiting', 'oauthHint', 'oauthOpenFailed', 'auto', 'imap', 'smtp', 'host', 'port', 'security', 'username', 'add']],
  ['addAccount.notes', ['app_password_required', 'oauth_recommended', 'unsupported_provider']],
  ['addAccount.errors', ['autoconfig_failed', 'unsupported_provider', 'connection_failed', 'account_exists']],
  ['addAccount.providers', ['gmail', 'outlook', 'yahoo', 'icloud', 'yandex', 'mailru', 'fastmail', 'zoho', 'gmx', 'webde', 'aol', 'rambler', 'custom']],
  ['sidebar', ['mailboxes', 'favorites', 'allInboxes', 'flagged', 'compose', 'addAccount', 'settings', 'signOut', 'newFolder', 'newSubfolder', 'renameFolder', 'deleteFolder', 'folderName', 'deleteFolderConfirm', 'folderActions', 'syncError']],
  ['folders', ['inbox', 'sent', 'drafts', 'trash', 'junk', 'archive', 'all', 'flagged', 'important']],
  ['list', ['markAllReadShort', 'empty', 'emptyUnread', 'emptySearch', 'unreadOnly', 'searchPlaceholder', 'noSubject', 'unreadCount', 'yesterday', 'selected', 'markAllRead', 'markedRead', 'loadingOlder', 'offline', 'deepSearching', 'firstSync']],
  ['message', ['senderMuted', 'muteSender', 'unmuteSender', 'senderMutedDone', 'senderUnmutedDone', 'swipeRead', 'swipeUnread', 'swipeMute', 'swipeUnmute', 'deleteConfirm', 'more', 'reply', 'replyAll', 'forward', 'archive', 'trash', 'junk', 'notJunk', 'flag', 'unflag', 'markRead', 'markUnread', 'move', 'moveTitle', 'moveSearch', 'moved', 'archived', 'trashed', 'deleteForever', 'to', 'cc', 'loadImages', 'imagesBlocked', 'noSelection', 'loadError', 'messagesInThread', 'expandAll', 'collapseAll', 'download', 'noPreview']],
  ['compose', ['invalidLink', 'draftSaveError', 'title', 'reply', 'forward', 'from', 'to', 'cc', 'bcc', 'subject', 'body', 'send', 'sending', 'discard', 'attach', 'sent', 'draftSaved', 'bold', 'italic', 'underline', 'bullets', 'numbers', 'quote', 'clearFormat', 'link', 'linkTitle', 'draftSaving', 'draftDeleted', 'editDraft', 'recipientsHint', 'forwardedMessage', 'wroteOn']],
  ['compose.errors', ['no_recipients', 'send_failed', 'invalid_recipient']],
  ['settings', ['mutedSenders', 'mutedSendersHint', 'noMutedSenders', 'unmuteSender', 'themeAuto', 'notificationsSection', 'newMail', 'backgroundPush', 'reading', 'application', 'sessionActive', 'otherDevices', 'noOtherDevices', 'noOtherDevicesHint', 'devicesError', 'title', 'general', 'accounts', 'devices', 'profile', 'theme', 'themeSystem', 'themeLight', 'themeDark', 'language', 'languageAuto', 'notifications', 'push', 'pushHint', 'pushFailed', 'closeToTray', 'closeToTrayHint', 'autostart', 'autostartHint', 'threads', 'threadsHint', 'remoteImages', 'remoteImagesHint', 'previewLines', 'signature', 'accountColor', 'accountName', 'senderName', 'senderNameHint', 'resync', 'removeAccount', 'removeAccountConfirm', 'updatePassword', 'reauth', 'currentDevice', 'revoke', 'profileName', 'changePassword', 'currentPassword', 'newPassword', 'passwordChanged', 'verifyBanner', 'legal', 'support', 'deleteAccount', 'deleteAccountHint', 'deleteAccountConfirm', 'updateAvailable', 'updateInstall', 'updateInstalling', 'lastSynced', 'never', 'admin']],
  ['settings.colors', ['default', 'red', 'orange', 'green', 'teal', 'blue', 'purple']],
  ['paused', ['title', 'badge', 'inactive', 'admin', 'resume']],
  ['admin', ['title', 'backToMail', 'overview', 'users', 'events', 'sync', 'refresh', 'loadMore', 'search', 'generated', 'kpiUsers', 'kpiActive', 'kpiMailboxes', 'kpiStorage', 'verified', 'new30', 'running', 'paused', 'errors', 'active1d', 'active7d', 'active30d', 'messages', 'bodies', 'signups', 'funnel', 'providers', 'colEmail', 'colCreated', 'colActive', 'colMailboxes', 'colSessions', 'colStatus', 'colDate', 'colType', 'colUser', 'colProps', 'colProvider', 'colError', 'user', 'accounts', 'usage', 'pause', 'resumeAccount', 'sessions', 'pushDevices', 'recentEvents', 'nothing']],
  ['admin.reasons', ['inactive', 'admin']],
  ['time', ['justNow', 'minutes', 'hours']],
  ['notify', ['newMail']],
];

interface Walked {
  texts: Map<string, string>;
  groups: [string, number][];
}

function walk(catalog: CatalogGroup): Walked {
  const texts = new Map<string, string>();
  const groups: [string, number][] = [];
  const visit = (group: CatalogGroup, prefix: string): void => {
    let own = 0;
    const entry: [string, number] = [prefix, 0];
    if (prefix !== '') groups.push(entry);
    for (const [name, value] of Object.entries(group)) {
      const key = prefix === '' ? name : `${prefix}.${name}`;
      if (typeof value === 'string') {
        texts.set(key, value);
        own += 1;
      } else {
        visit(value, key);
      }
    }
    entry[1] = own;
  };
  visit(catalog, '');
  return { texts, groups };
}

const placeholders = (text: string): string[] => [...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1] ?? '').sort();

const catalogs = { en: walk(en), ru: walk(ru) };

describe('catalogs', () => {
  it.each(Object.entries(catalogs))('%s has the groups in order, each holding its required texts in order', (_, walked) => {
    expect(walked.groups.map(([group]) => group)).toEqual(REQUIRED.map(([group]) => group));
    const held = (group: string): string[] =>
      [...walked.texts.keys()].filter((key) => key.slice(0, key.lastIndexOf('.')) === group).map((key) => key.slice(key.lastIndexOf('.') + 1));
    const missing = REQUIRED.map(([group, keys]) => [group, keys.filter((key) => !held(group).includes(key))] as const).filter(
      ([, keys]) => keys.length > 0,
    );
    expect(missing).toEqual([]);
    for (const [group, keys] of REQUIRED) {
      expect([group, held(group).filter((key) => keys.includes(key))]).toEqual([group, keys]);
    }
  });

  it('hold the same keys in the same order', () => {
    const missingInRu = [...catalogs.en.texts.keys()].filter((key) => !catalogs.ru.texts.has(key));
    const missingInEn = [...catalogs.ru.texts.keys()].filter((key) => !catalogs.en.texts.has(key));
    expect({ missingInRu, missingInEn }).toEqual({ missingInRu: [], missingInEn: [] });
    expect([...catalogs.ru.texts.keys()]).toEqual([...catalogs.en.texts.keys()]);
  });

  it('use the same placeholders in both languages', () => {
    const differing = [...catalogs.en.texts].filter(
      ([key, text]) => placeholders(text).join() !== placeholders(catalogs.ru.texts.get(key) ?? '').join(),
    );
    expect(differing.map(([key]) => key)).toEqual([]);
  });

  it.each(Object.entries(catalogs))('%s has no empty text', (_, walked) => {
    expect([...walked.texts].filter(([, text]) => text.trim() === '').map(([key]) => key)).toEqual([]);
  });

  it.each(Object.entries(catalogs))('%s names the product only through {brand}, but for links.otherAccount', (_, walked) => {
    const literal = [...walked.texts].filter(([, text]) => text.includes('Quorvelle')).map(([key]) => key);
    expect(literal).toEqual(['links.otherAccount']);
  });

  it.each([
    ['auth.signInTitle', 'Sign in to {brand}', 'Вход в {brand}'],
    ['list.selected', '{n} selected', 'Выбрано: {n}'],
    ['list.unreadCount', '{n} unread', '{n} непрочит.'],
    ['compose.wroteOn', 'On {date}, {name} wrote:', '{date}, {name} пишет:'],
    ['sidebar.deleteFolderConfirm', 'Delete folder “{name}” and the messages in it?', 'Удалить папку «{name}» вместе с письмами в ней?'],
    ['time.minutes', '{n}m', '{n} мин'],
    ['folders.all', 'All Mail', 'Вся почта'],
    ['addAccount.providers.rambler', 'Rambler', 'Рамблер'],
    ['admin.reasons.admin', 'by admin', 'администратором'],
  ])('%s reads as quoted', (key, english, russian) => {
    expect([catalogs.en.texts.get(key), catalogs.ru.texts.get(key)]).toEqual([english, russian]);
  });
});
