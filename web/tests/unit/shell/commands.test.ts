import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import * as autostart from '@/shell/autostart';
import * as deepLink from '@/shell/deepLink';
import * as dialog from '@/shell/dialog';
import * as fs from '@/shell/fs';
import * as notification from '@/shell/notification';
import * as opener from '@/shell/opener';
import * as processModule from '@/shell/process';
import * as shellWindow from '@/shell/window';
import { type FakeBridge, installFakeBridge, removeFakeBridge } from './fakeBridge';

let bridge: FakeBridge;

beforeEach(() => {
  bridge = installFakeBridge();
});

afterEach(() => {
  removeFakeBridge();
});

interface CommandCase {
  name: string;
  run: () => Promise<unknown>;
  cmd: string;
  args: Record<string, unknown>;
  shellAnswer: unknown;
  result: unknown;
}

const cases: CommandCase[] = [
  {
    name: 'relaunch',
    run: () => processModule.relaunch(),
    cmd: 'process|restart',
    args: {},
    shellAnswer: null,
    result: undefined,
  },
  {
    name: 'open a URL',
    run: () => opener.openUrl('mailto:a@example.com'),
    cmd: 'opener|open_url',
    args: { url: 'mailto:a@example.com' },
    shellAnswer: null,
    result: undefined,
  },
  {
    name: 'permission granted?',
    run: () => notification.isPermissionGranted(),
    cmd: 'notification|is_permission_granted',
    args: {},
    shellAnswer: true,
    result: true,
  },
  {
    name: 'request permission',
    run: () => notification.requestPermission(),
    cmd: 'notification|request_permission',
    args: {},
    shellAnswer: 'granted',
    result: 'granted',
  },
  {
    name: 'autostart on?',
    run: () => autostart.isEnabled(),
    cmd: 'autostart|is_enabled',
    args: {},
    shellAnswer: false,
    result: false,
  },
  {
    name: 'autostart on',
    run: () => autostart.enable(),
    cmd: 'autostart|enable',
    args: {},
    shellAnswer: null,
    result: undefined,
  },
  {
    name: 'autostart off',
    run: () => autostart.disable(),
    cmd: 'autostart|disable',
    args: {},
    shellAnswer: null,
    result: undefined,
  },
  {
    name: 'start dragging',
    run: () => shellWindow.startDragging(),
    cmd: 'window|start_dragging',
    args: {},
    shellAnswer: null,
    result: undefined,
  },
  {
    name: 'toggle maximise',
    run: () => shellWindow.toggleMaximize(),
    cmd: 'window|toggle_maximize',
    args: {},
    shellAnswer: null,
    result: undefined,
  },
  {
    name: 'full screen?',
    run: () => shellWindow.isFullscreen(),
    cmd: 'window|is_fullscreen',
    args: {},
    shellAnswer: true,
    result: true,
  },
  {
    name: 'start-up links',
    run: () => deepLink.getCurrent(),
    cmd: 'deep-link|get_current',
    args: {},
    shellAnswer: ['quorvelle://mail/inbox'],
    result: ['quorvelle://mail/inbox'],
  },
  {
    name: 'no start-up link',
    run: () => deepLink.getCurrent(),
    cmd: 'deep-link|get_current',
    args: {},
    shellAnswer: null,
    result: null,
  },
  {
    name: 'confirmation',
    run: () => dialog.message('Remove?', { title: 'Quorvelle', kind: 'warning', okLabel: 'OK', cancelLabel: 'Cancel' }),
    cmd: 'dialog|message',
    args: { message: 'Remove?', title: 'Quorvelle', kind: 'warning', okLabel: 'OK', cancelLabel: 'Cancel' },
    shellAnswer: false,
    result: false,
  },
  {
    name: 'save dialog',
    run: () => dialog.save({ defaultPath: 'invoice.pdf' }),
    cmd: 'dialog|save',
    args: { defaultPath: 'invoice.pdf' },
    shellAnswer: '/home/u/Downloads/invoice.pdf',
    result: '/home/u/Downloads/invoice.pdf',
  },
  { name: 'save cancelled', run: () => dialog.save(), cmd: 'dialog|save', args: {}, shellAnswer: null, result: null },
];

describe('binding modules', () => {
  it.each(cases)('$name sends $cmd and hands on the answer', async ({ run, cmd, args, shellAnswer, result }) => {
    bridge.answer(cmd, shellAnswer);
    await expect(run()).resolves.toEqual(result);
    expect(bridge.invoke).toHaveBeenCalledTimes(1);
    expect(bridge.invoke).toHaveBeenCalledWith(cmd, args);
  });

  it.each([
    [
      'an address the grant refuses',
      () => opener.openUrl('ftp://example.com'),
      'opener|open_url',
      'Not allowed to open url ftp://example.com',
    ],
    [
      'a path outside the scope',
      () => fs.writeFile('/etc/passwd', new Uint8Array()),
      'fs|write_file',
      'path not allowed by the file scope: /etc/passwd',
    ],
    ['a restart that failed', () => processModule.relaunch(), 'process|restart', 'restart failed: Permission denied'],
  ])('rejects %s with the shell\'s text', async (_what, run, cmd, text) => {
    bridge.answer(cmd, new Error(text));
    await expect(run()).rejects.toThrow(text);
  });

  it('keeps only link texts from the start-up links', async () => {
    bridge.answer('deep-link|get_current', ['mailto:a@example.com', 7, null]);
    await expect(deepLink.getCurrent()).resolves.toEqual(['mailto:a@example.com']);
  });
});
