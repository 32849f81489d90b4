// The desktop platform the host was built for, handed at document start with the build's origins.
// The texts of the Parts name Windows; a page without a host (tests, a plain browser) keeps them.

export type DesktopPlatform = 'windows' | 'linux';

const KNOWN: readonly DesktopPlatform[] = ['windows', 'linux'];

export function desktopPlatform(): DesktopPlatform {
  const handed = typeof window === 'undefined' ? undefined : window.__KCRM__?.platform;
  return KNOWN.find((platform) => platform === handed) ?? 'windows';
}
