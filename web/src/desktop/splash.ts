// Fading out the start-up splash once the first page is drawn.
export const SPLASH_FALLBACK_MS = 250;

/** Fades out and removes the splash; also when its fade never ends (reduced motion). */
export function hideSplash(): void {
  const splash = document.getElementById('startup-splash');
  if (splash === null) return;
  const root = document.documentElement;
  // The fading splash keeps the colours of the theme now applied.
  root.dataset.startupTheme = root.classList.contains('dark') ? 'dark' : 'light';
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      splash.classList.add('startup-complete');
      const remove = () => splash.remove();
      splash.addEventListener('transitionend', remove, { once: true });
      setTimeout(remove, SPLASH_FALLBACK_MS);
    }),
  );
}
