import { afterEach, describe, expect, it, vi } from 'vitest';
import { browserDeviceName, detectPlatform, type PlatformFacts } from '@/platform/detect';

const UA = {
  chromeAndroid:
    'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 Mobile Safari/537.36',
  edgeWindows:
    'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 Safari/537.36 Edg/126.0.0.0',
  chromeWindows:
    'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 Safari/537.36',
  firefoxMac: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14.5; rv:127.0) Gecko/20100101 Firefox/127.0',
  firefoxLinux: 'Mozilla/5.0 (X11; Linux x86_64; rv:127.0) Gecko/20100101 Firefox/127.0',
  safariMac:
    'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Safari/605.1.15',
  safariIphone:
    'Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Mobile/15E148 Safari/604.1',
  ipadWebView: 'Mozilla/5.0 (iPad; CPU OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148',
  webkitGtk: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15',
  firefoxFreeBsd: 'Mozilla/5.0 (X11; FreeBSD amd64; rv:127.0) Gecko/20100101 Firefox/127.0',
  unknown: 'curl/8.5.0',
};

describe('in a browser', () => {
  it.each([
    ['a phone browser', UA.chromeAndroid, 'Chrome on Android'],
    ['Edge, which also names Chrome and Safari', UA.edgeWindows, 'Edge on Windows'],
    ['Chrome, which also names Safari', UA.chromeWindows, 'Chrome on Windows'],
    ['Firefox on a Mac', UA.firefoxMac, 'Firefox on Mac'],
    ['Firefox on Linux', UA.firefoxLinux, 'Firefox on Linux'],
    ['Safari on a Mac', UA.safariMac, 'Safari on Mac'],
    // iOS agents say "like Mac OS X"; the phone must not pass for a Mac.
    ['Safari on an iPhone', UA.safariIphone, 'Safari on iOS'],
    ['an iPad web view', UA.ipadWebView, 'Browser on iOS'],
    ['a browser on no known system', UA.firefoxFreeBsd, 'Firefox'],
    ['an unknown agent', UA.unknown, 'Browser'],
    ['an empty agent', '', 'Browser'],
  ])('%s is named %j and counts as web', (_, userAgent, deviceName) => {
    const facts = detectPlatform({ hasShellBridge: false, userAgent });
    expect(facts).toEqual<PlatformFacts>({
      isShell: false,
      platformName: 'web',
      isMobile: false,
      isMacShell: false,
      isDesktopShell: false,
      currentDeviceName: deviceName,
    });
    expect(browserDeviceName(userAgent)).toBe(deviceName);
  });
});

describe('inside a shell', () => {
  it.each<[string, string, PlatformFacts['platformName'], string, boolean]>([
    ['Windows', UA.edgeWindows, 'windows', 'Windows PC', false],
    ['this Linux desktop', UA.webkitGtk, 'linux', 'Linux', false],
    ['macOS', UA.safariMac, 'macos', 'Mac', false],
    ['an iPhone', UA.safariIphone, 'ios', 'iPhone', true],
    ['an iPad', UA.ipadWebView, 'ios', 'iPhone', true],
    ['Android', UA.chromeAndroid, 'android', 'Android', true],
    ['an unknown system, counted as Linux', UA.unknown, 'linux', 'Linux', false],
  ])('on %s', (_, userAgent, platformName, deviceName, mobile) => {
    expect(detectPlatform({ hasShellBridge: true, userAgent })).toEqual<PlatformFacts>({
      isShell: true,
      platformName,
      isMobile: mobile,
      isMacShell: platformName === 'macos',
      isDesktopShell: !mobile,
      currentDeviceName: deviceName,
    });
  });
});

describe('the page facts', () => {
  afterEach(() => {
    delete (window as { __WEBSHELL_INTERNALS__?: unknown }).__WEBSHELL_INTERNALS__;
    vi.restoreAllMocks();
    vi.resetModules();
  });

  const load = async (userAgent: string) => {
    vi.resetModules();
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(userAgent);
    return import('@/platform');
  };

  it('see the shell by the presence of its internals object', async () => {
    (window as { __WEBSHELL_INTERNALS__?: unknown }).__WEBSHELL_INTERNALS__ = {};
    const page = await load(UA.webkitGtk);
    expect([page.isShell, page.isDesktopShell, page.isMobile, page.isMacShell, page.platformName]).toEqual([
      true,
      true,
      false,
      false,
      'linux',
    ]);
    expect(page.currentDeviceName).toBe('Linux');
  });

  it('count presence only, whatever the value', async () => {
    (window as { __WEBSHELL_INTERNALS__?: unknown }).__WEBSHELL_INTERNALS__ = undefined;
    expect((await load(UA.webkitGtk)).isShell).toBe(true);
  });

  it('are a browser without it, and stay as first read', async () => {
    const page = await load(UA.chromeAndroid);
    expect([page.isShell, page.platformName, page.isMobile, page.currentDeviceName]).toEqual([
      false,
      'web',
      false,
      'Chrome on Android',
    ]);
    (window as { __WEBSHELL_INTERNALS__?: unknown }).__WEBSHELL_INTERNALS__ = {};
    expect(page.isShell).toBe(false);
  });
});
