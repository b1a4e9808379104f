export { api, ApiClient, ApiError, RequestTimeoutError, requestWithTimeout } from './client';
export type { ApiClientConfig, KeyValueStorage, RequestOptions } from './client';
export { authApi } from './auth';
export { oauthApi } from './oauth';
export { pushApi } from './push';
export { accountsApi } from './accounts';
export { mailApi, messagesQuery } from './mail';
export { adminApi } from './admin';
export type * from './types';
