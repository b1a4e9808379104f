// The value of each user setting when the service's record does not say;
// the service and the application agree on these.
import type { UserSettings } from './types';

export const SETTING_DEFAULTS: Readonly<Required<UserSettings>> = Object.freeze({
  theme: 'system',
  language: 'auto',
  notifications: true,
  mutedSenders: [],
  threads: true,
  loadRemoteImages: false,
  previewLines: 2,
  signature: '',
});
