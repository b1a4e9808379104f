import { afterEach, describe, expect, it, vi } from 'vitest';

const load = async () => {
  vi.resetModules();
  return (await import('@/platform')).brand;
};

afterEach(() => {
  vi.unstubAllEnvs();
  vi.resetModules();
});

describe('brand', () => {
  it('holds the product identity and the default addresses', async () => {
    expect(await load()).toEqual({
      name: 'Quorvelle',
      privacy: 'https://quorvelle.app/privacy',
      terms: 'https://quorvelle.app/terms',
      support: 'support@quorvelle.app',
      colors: { accentText: '#b94e00', accentTextDark: '#f4ac70' },
    });
  });

  it('takes the addresses from the build settings', async () => {
    vi.stubEnv('VITE_QUORVELLE_PRIVACY_URL', 'https://example.test/p');
    vi.stubEnv('VITE_QUORVELLE_TERMS_URL', 'https://example.test/t');
    vi.stubEnv('VITE_QUORVELLE_SUPPORT_EMAIL', 'help@example.test');
    const brand = await load();
    expect([brand.privacy, brand.terms, brand.support]).toEqual([
      'https://example.test/p',
      'https://example.test/t',
      'help@example.test',
    ]);
  });

  it('keeps an address switched off when its setting is empty', async () => {
    vi.stubEnv('VITE_QUORVELLE_TERMS_URL', '');
    const brand = await load();
    expect(brand.terms).toBe('');
    expect(brand.privacy).toBe('https://quorvelle.app/privacy');
  });

  it('cannot be changed at run time', async () => {
    const brand = await load();
    expect(Object.isFrozen(brand) && Object.isFrozen(brand.colors)).toBe(true);
  });
});
