/** Systems a shell runs on; a page outside any shell is `web`. */
export type ShellSystem = 'ios' | 'android' | 'macos' | 'windows' | 'linux';
export type PlatformName = ShellSystem | 'web';

/** What the page can see of where it runs. */
export interface PlatformEnvironment {
  /** The shell layer's internals object is present on the window. */
  hasShellBridge: boolean;
  userAgent: string;
}

export interface PlatformFacts {
  isShell: boolean;
  platformName: PlatformName;
  isMobile: boolean;
  isMacShell: boolean;
  isDesktopShell: boolean;
  currentDeviceName: string;
}

type Rule<T> = readonly [needles: readonly string[], value: T];

function firstMatch<T>(userAgent: string, rules: readonly Rule<T>[]): T | undefined {
  return rules.find(([needles]) => needles.some((needle) => userAgent.includes(needle)))?.[1];
}

// Phones first: their user agents also mention "Mac" or "Linux".
const SHELL_SYSTEMS: readonly Rule<ShellSystem>[] = [
  [['iPhone', 'iPad'], 'ios'],
  [['Android'], 'android'],
  [['Mac'], 'macos'],
  [['Win'], 'windows'],
];

const SHELL_DEVICE_NAMES: Readonly<Record<ShellSystem, string>> = {
  macos: 'Mac',
  windows: 'Windows PC',
  linux: 'Linux',
  ios: 'iPhone',
  android: 'Android',
};

// Edge and Chrome also say "Safari", Edge also says "Chrome": the order decides.
const BROWSERS: readonly Rule<string>[] = [
  [['Firefox'], 'Firefox'],
  [['Edg'], 'Edge'],
  [['Chrome'], 'Chrome'],
  [['Safari'], 'Safari'],
];

// iOS user agents all carry "like Mac OS X", so iPhone and iPad are tested
// before Mac; otherwise an iPhone would be listed as a Mac.
const SYSTEMS: readonly Rule<string>[] = [
  [['iPhone', 'iPad'], 'iOS'],
  [['Mac'], 'Mac'],
  [['Win'], 'Windows'],
  [['Android'], 'Android'],
  [['Linux'], 'Linux'],
];

/** The readable name of a browser on a system, as the sessions list shows it. */
export function browserDeviceName(userAgent: string): string {
  const browser = firstMatch(userAgent, BROWSERS) ?? 'Browser';
  const system = firstMatch(userAgent, SYSTEMS);
  return system === undefined ? browser : `${browser} on ${system}`;
}

/** Everything the application branches on, from one look at the environment. */
export function detectPlatform({ hasShellBridge, userAgent }: PlatformEnvironment): PlatformFacts {
  const isShell = hasShellBridge;
  const shellSystem = isShell ? (firstMatch(userAgent, SHELL_SYSTEMS) ?? 'linux') : undefined;
  const platformName: PlatformName = shellSystem ?? 'web';
  const isMobile = platformName === 'ios' || platformName === 'android';
  return {
    isShell,
    platformName,
    isMobile,
    isMacShell: isShell && platformName === 'macos',
    isDesktopShell: isShell && !isMobile,
    currentDeviceName: shellSystem === undefined ? browserDeviceName(userAgent) : SHELL_DEVICE_NAMES[shellSystem],
  };
}

/** Reads the live page: the shell injects its internals object before any page script runs. */
export function currentEnvironment(): PlatformEnvironment {
  return {
    hasShellBridge: typeof window !== 'undefined' && '__WEBSHELL_INTERNALS__' in window,
    userAgent: typeof navigator === 'undefined' ? '' : (navigator.userAgent ?? ''),
  };
}
