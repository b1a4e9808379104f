// Push registrations (web push and mobile device tokens) and the update feed.
import { createECDH } from 'node:crypto';
import { route, type Route } from '../context';
import { badRequest } from '../http';
import { fields, text } from '../validate';

const MOBILE_KINDS = new Set(['apns', 'fcm']);

export function pushRoutes(): Route[] {
  // A fresh P-256 application server key per run; nothing is ever pushed with it.
  const ecdh = createECDH('prime256v1');
  ecdh.generateKeys();
  const publicKey = ecdh.getPublicKey().toString('base64url');

  return [
    route('GET', '/push/vapid', 'user', () => ({ publicKey })),

    route('POST', '/push/subscribe', 'user', ({ state, auth, body }) => {
      const input = fields(body);
      const kind = text(input, 'kind', { max: 20 });
      let endpoint: string | undefined;
      let token: string | undefined;
      if (kind === 'webpush') {
        endpoint = text(fields(input.subscription), 'endpoint', { max: 2000 });
        if (!/^https:\/\//.test(endpoint)) throw badRequest('The subscription endpoint must be an https address');
      } else if (MOBILE_KINDS.has(kind)) {
        token = text(input, 'token', { max: 4096 });
      } else {
        throw badRequest(`Unknown push kind ${kind}`);
      }
      for (const [id, device] of state.pushDevices) {
        if (device.kind === kind && device.endpoint === endpoint && device.token === token) state.pushDevices.delete(id);
      }
      const id = state.nextId('psh');
      state.pushDevices.set(id, { id, userId: auth.user.id, sessionId: auth.session.id, kind, endpoint, token });
    }),

    route('DELETE', '/push/subscribe', 'user', ({ state, auth, body }) => {
      const input = fields(body);
      const endpoint = text(input, 'endpoint', { optional: true, max: 2000 });
      const kind = text(input, 'kind', { optional: true, max: 20 });
      const token = text(input, 'token', { optional: true, max: 4096 });
      if (endpoint === undefined && (kind === undefined || token === undefined)) {
        throw badRequest('Give endpoint, or kind and token');
      }
      for (const [id, device] of state.pushDevices) {
        if (device.userId !== auth.user.id) continue;
        const matches = endpoint !== undefined ? device.endpoint === endpoint : device.kind === kind && device.token === token;
        if (matches) state.pushDevices.delete(id);
      }
    }),

    // This service never offers an update.
    route('GET', '/updates/:target/:arch/:version', 'public', () => undefined),
  ];
}
