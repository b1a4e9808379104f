export interface Brand {
  /** The product name: titles, the splash, the `{brand}` placeholder, the brand mark. */
  readonly name: string;
  /** Privacy page address; empty hides its link. */
  readonly privacy: string;
  /** Terms page address; empty hides its link. */
  readonly terms: string;
  /** Support e-mail address, offered as a mailto: link. */
  readonly support: string;
  /** Link colours inside rendered messages, light and dark theme. */
  readonly colors: { readonly accentText: string; readonly accentTextDark: string };
}

// Build settings; an explicitly empty value switches the link off. The guard lets
// the module load where no bundler supplies import.meta.env (the benchmark under Node).
const env: Partial<ImportMetaEnv> = import.meta.env ?? {};

export const brand: Brand = Object.freeze({
  name: 'Quorvelle',
  privacy: env.VITE_QUORVELLE_PRIVACY_URL ?? 'https://quorvelle.app/privacy',
  terms: env.VITE_QUORVELLE_TERMS_URL ?? 'https://quorvelle.app/terms',
  support: env.VITE_QUORVELLE_SUPPORT_EMAIL ?? 'support@quorvelle.app',
  colors: Object.freeze({ accentText: '#b94e00', accentTextDark: '#f4ac70' }),
});
