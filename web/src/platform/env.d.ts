/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** Address of the privacy page; empty hides the link. */
  readonly VITE_QUORVELLE_PRIVACY_URL?: string;
  /** Address of the terms page; empty hides the link. */
  readonly VITE_QUORVELLE_TERMS_URL?: string;
  /** Support e-mail address. */
  readonly VITE_QUORVELLE_SUPPORT_EMAIL?: string;
}
