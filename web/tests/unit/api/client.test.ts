import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiClient, ApiError, RequestTimeoutError, requestWithTimeout, type KeyValueStorage } from '@/api/client';

const DEFAULT = 'https://mail.example.test';

function memoryStorage(initial: Record<string, string> = {}): KeyValueStorage & { data: Map<string, string> } {
  const data = new Map(Object.entries(initial));
  return {
    data,
    getItem: (key) => data.get(key) ?? null,
    setItem: (key, value) => void data.set(key, value),
    removeItem: (key) => void data.delete(key),
  };
}

function client(initial: Record<string, string> = {}) {
  const storage = memoryStorage(initial);
  return { storage, api: new ApiClient({ defaultServer: `${DEFAULT}/`, storage: () => storage }) };
}

type FetchArgs = [string, RequestInit];
const fetchMock = vi.fn<(url: string, init: RequestInit) => Promise<Response>>();

function answer(status: number, body: string | null = null, statusText = ''): Response {
  return new Response(body, { status, statusText });
}

function lastCall(): FetchArgs {
  const call = fetchMock.mock.calls.at(-1);
  if (!call) throw new Error('fetch was not called');
  return call;
}

function headersOf(init: RequestInit): Headers {
  return new Headers(init.headers);
}

function countUnauthorized() {
  const listener = vi.fn();
  window.addEventListener('quorvelle:unauthorized', listener);
  return { listener, stop: () => window.removeEventListener('quorvelle:unauthorized', listener) };
}

beforeEach(() => {
  fetchMock.mockReset();
  vi.stubGlobal('fetch', fetchMock);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('answers', () => {
  it('yields undefined for 204 without reading the body', async () => {
    const text = vi.fn(async () => '{"never":true}');
    fetchMock.mockResolvedValue({ status: 204, statusText: 'No Content', ok: true, text } as unknown as Response);
    const { api } = client();
    await expect(api.get('/x')).resolves.toBeUndefined();
    expect(text).not.toHaveBeenCalled();
  });

  it.each([
    ['an empty body', '', null],
    ['a body that is not JSON', '<html>ok</html>', null],
    ['a JSON body', '{"a":[1,2]}', { a: [1, 2] }],
    ['a JSON null', 'null', null],
  ])('200 with %s yields its parsed value', async (_, body, expected) => {
    fetchMock.mockResolvedValue(answer(200, body));
    await expect(client().api.get('/x')).resolves.toEqual(expected);
  });

  it.each([
    {
      what: '500 with an HTML body',
      status: 500,
      statusText: 'Internal Server Error',
      body: '<html><body>boom</body></html>',
      expected: { status: 500, code: 'http_error', message: 'Internal Server Error', extra: null },
    },
    {
      what: 'an error body with code and message',
      status: 422,
      statusText: 'Unprocessable Entity',
      body: '{"error":{"code":"account_exists","message":"Already added"}}',
      expected: {
        status: 422,
        code: 'account_exists',
        message: 'Already added',
        extra: { error: { code: 'account_exists', message: 'Already added' } },
      },
    },
    {
      what: 'an error body without a code',
      status: 400,
      statusText: 'Bad Request',
      body: '{"error":{"message":"Nope"}}',
      expected: { status: 400, code: 'http_error', message: 'Nope', extra: { error: { message: 'Nope' } } },
    },
    {
      what: 'an error body without a message',
      status: 409,
      statusText: 'Conflict',
      body: '{"error":{"code":"email_taken"}}',
      expected: { status: 409, code: 'email_taken', message: 'Conflict', extra: { error: { code: 'email_taken' } } },
    },
    {
      what: 'an empty 503',
      status: 503,
      statusText: 'Service Unavailable',
      body: '',
      expected: { status: 503, code: 'http_error', message: 'Service Unavailable', extra: null },
    },
    {
      what: 'an empty 502 without a reason phrase (HTTP/2)',
      status: 502,
      statusText: '',
      body: '',
      expected: { status: 502, code: 'http_error', message: 'HTTP 502', extra: null },
    },
  ])('$what fails with one ApiError', async ({ status, statusText, body, expected }) => {
    fetchMock.mockResolvedValue(answer(status, body, statusText));
    const error = await client().api.get('/x').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toBeInstanceOf(Error);
    expect(error).toMatchObject(expected);
  });

  it.each([
    ['no connection', () => fetchMock.mockRejectedValue(new TypeError('Failed to fetch'))],
    [
      'a broken body',
      () =>
        fetchMock.mockResolvedValue({
          status: 200,
          statusText: 'OK',
          ok: true,
          text: () => Promise.reject(new TypeError('terminated')),
        } as unknown as Response),
    ],
  ])('%s fails with "network" and status 0', async (_, arrange) => {
    arrange();
    const error = await client().api.get('/x').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ status: 0, code: 'network', message: 'network error' });
    expect(error).not.toHaveProperty('extra');
  });
});

describe('the 401 rule', () => {
  const refused = '{"error":{"code":"invalid_token","message":"Session expired"}}';

  it('without a token fails with the service code and changes nothing', async () => {
    const { api, storage } = client({ 'quorvelle.server': 'https://other.test' });
    const events = countUnauthorized();
    fetchMock.mockResolvedValue(answer(401, refused, 'Unauthorized'));
    await expect(api.get('/me')).rejects.toMatchObject({ status: 401, code: 'invalid_token' });
    expect(events.listener).not.toHaveBeenCalled();
    expect([...storage.data.entries()]).toEqual([['quorvelle.server', 'https://other.test']]);
    events.stop();
  });

  it('with a token drops it, announces it once and still fails with the service code', async () => {
    const { api, storage } = client({ 'quorvelle.token': 'tok-1' });
    const events = countUnauthorized();
    fetchMock.mockResolvedValue(answer(401, refused, 'Unauthorized'));
    await expect(api.get('/me')).rejects.toMatchObject({
      status: 401,
      code: 'invalid_token',
      message: 'Session expired',
    });
    expect(api.token).toBeNull();
    expect(storage.data.has('quorvelle.token')).toBe(false);
    expect(events.listener).toHaveBeenCalledTimes(1);
    expect((events.listener.mock.calls[0]?.[0] as CustomEvent).detail).toBeNull();
    events.stop();
  });

  it('acts on the token held when the answer arrives', async () => {
    const { api } = client({ 'quorvelle.token': 'tok-1' });
    const events = countUnauthorized();
    let respond: (value: Response) => void = () => undefined;
    fetchMock.mockReturnValue(new Promise((resolve) => (respond = resolve)));
    const pending = api.get('/me').catch((e: unknown) => e);
    api.setToken(null);
    respond(answer(401, refused, 'Unauthorized'));
    expect(await pending).toMatchObject({ code: 'invalid_token' });
    expect(events.listener).not.toHaveBeenCalled();
    events.stop();
  });

  it('never applies to a download', async () => {
    const { api, storage } = client({ 'quorvelle.token': 'tok-1' });
    const events = countUnauthorized();
    fetchMock.mockResolvedValue(answer(401, refused, 'Unauthorized'));
    const error = await api.blob('/mail/messages/m1/parts/2').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ status: 401, code: 'download_failed', message: 'Unauthorized' });
    expect(error).not.toHaveProperty('extra');
    expect(api.token).toBe('tok-1');
    expect(storage.data.get('quorvelle.token')).toBe('tok-1');
    expect(events.listener).not.toHaveBeenCalled();
    events.stop();
  });
});

describe('downloads', () => {
  it('return the bytes with only the bearer header', async () => {
    const { api } = client({ 'quorvelle.token': 'tok-1' });
    fetchMock.mockResolvedValue(new Response(new Uint8Array([137, 80, 78, 71]), { status: 200 }));
    const blob = await api.blob('/mail/messages/m1/parts/2');
    expect([...new Uint8Array(await blob.arrayBuffer())]).toEqual([137, 80, 78, 71]);
    const [url, init] = lastCall();
    expect(url).toBe(`${DEFAULT}/api/v1/mail/messages/m1/parts/2`);
    expect(init.method).toBe('GET');
    const sent = [...headersOf(init).entries()].map(([name, value]) => [name.toLowerCase(), value]);
    expect(sent).toEqual([['authorization', 'Bearer tok-1']]);
  });

  it('let a transport failure through as it is', async () => {
    const failure = new TypeError('Load failed');
    fetchMock.mockRejectedValue(failure);
    await expect(client().api.blob('/x')).rejects.toBe(failure);
  });
});

describe('request bodies and headers', () => {
  it('sends JSON with its content type and the bearer header while a token is held', async () => {
    const { api } = client({ 'quorvelle.token': 'tok-1' });
    fetchMock.mockResolvedValue(answer(204));
    await api.post('/auth/logout', { all: true });
    const [url, init] = lastCall();
    expect(url).toBe(`${DEFAULT}/api/v1/auth/logout`);
    expect(init.method).toBe('POST');
    expect(init.body).toBe('{"all":true}');
    expect(headersOf(init).get('content-type')).toBe('application/json');
    expect(headersOf(init).get('authorization')).toBe('Bearer tok-1');
  });

  it('sends no body and no content type when the body is undefined', async () => {
    fetchMock.mockResolvedValue(answer(204));
    await client().api.post('/x');
    const [, init] = lastCall();
    expect(init.body).toBeUndefined();
    expect(headersOf(init).has('content-type')).toBe(false);
    expect(headersOf(init).has('authorization')).toBe(false);
  });

  it('sends a form unchanged and leaves its content type to the platform', async () => {
    fetchMock.mockResolvedValue(answer(204));
    const form = new FormData();
    form.append('message', '{}');
    await client().api.post('/mail/send', form);
    const [, init] = lastCall();
    expect(init.body).toBe(form);
    expect(headersOf(init).has('content-type')).toBe(false);
  });

  it('sends a DELETE with a body as JSON', async () => {
    const { api } = client({ 'quorvelle.token': 'tok-1' });
    fetchMock.mockResolvedValue(answer(204));
    await api.request('DELETE', '/me', { password: 'secret' });
    const [, init] = lastCall();
    expect(init.method).toBe('DELETE');
    expect(init.body).toBe('{"password":"secret"}');
    expect(headersOf(init).get('content-type')).toBe('application/json');
  });

  it('leaves out the bearer header for anonymous calls only', async () => {
    const { api } = client({ 'quorvelle.token': 'tok-1' });
    fetchMock.mockImplementation(async () => answer(200, '{}'));
    await api.post('/auth/login', {}, { anonymous: true });
    expect(headersOf(lastCall()[1]).has('authorization')).toBe(false);
    await api.get('/me');
    expect(headersOf(lastCall()[1]).get('authorization')).toBe('Bearer tok-1');
  });

  it('passes other options on to fetch', async () => {
    fetchMock.mockResolvedValue(answer(204));
    await client().api.get('/x', { cache: 'no-store', headers: { 'X-Trace': '7' } });
    const [, init] = lastCall();
    expect(init.cache).toBe('no-store');
    expect(headersOf(init).get('x-trace')).toBe('7');
    expect(init).not.toHaveProperty('timeoutMs');
  });
});

describe('time-outs', () => {
  it('fail with "timeout" when the time passes while the body is read', async () => {
    vi.useFakeTimers();
    let bodyAborted = false;
    fetchMock.mockImplementation(async (_url, init) => {
      const text = () =>
        new Promise<string>((_, reject) => {
          init.signal?.addEventListener('abort', () => {
            bodyAborted = true;
            reject(new DOMException('The operation was aborted', 'AbortError'));
          });
        });
      return { status: 200, statusText: 'OK', ok: true, text } as unknown as Response;
    });
    const outcome = client().api.get('/me', { timeoutMs: 20_000 }).catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(19_999);
    expect(bodyAborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await outcome).toMatchObject({ status: 0, code: 'timeout', message: 'The server did not respond in time' });
    expect(bodyAborted).toBe(true);
  });

  it('fail with "timeout" when no answer comes at all', async () => {
    vi.useFakeTimers();
    fetchMock.mockReturnValue(new Promise(() => undefined));
    const outcome = client().api.post('/auth/signup', {}, { timeoutMs: 40_000 }).catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(40_000);
    expect(await outcome).toMatchObject({ status: 0, code: 'timeout' });
  });

  it('add no abort of their own without a time-out', async () => {
    fetchMock.mockResolvedValue(answer(204));
    await client().api.get('/x');
    expect(lastCall()[1].signal ?? undefined).toBeUndefined();
  });
});

describe('requestWithTimeout', () => {
  it('fails at once with an abort error when the caller signal has already fired', async () => {
    fetchMock.mockReturnValue(new Promise(() => undefined));
    const caller = new AbortController();
    caller.abort();
    const error = await requestWithTimeout('/x', { signal: caller.signal }, async () => 1, 1000).catch(
      (e: unknown) => e,
    );
    expect(error).toMatchObject({ name: 'AbortError', message: 'Request aborted' });
  });

  it('fails with an abort error when the caller signal fires later, and aborts the fetch', async () => {
    let fetchSignal: AbortSignal | undefined;
    fetchMock.mockImplementation((_url, init) => {
      fetchSignal = init.signal ?? undefined;
      return new Promise(() => undefined);
    });
    const caller = new AbortController();
    const outcome = requestWithTimeout('/x', { signal: caller.signal }, async () => 1, 60_000).catch(
      (e: unknown) => e,
    );
    caller.abort();
    expect(await outcome).toMatchObject({ name: 'AbortError' });
    expect(fetchSignal?.aborted).toBe(true);
  });

  it('returns what the read step returns and leaves no timer or listener behind', async () => {
    vi.useFakeTimers();
    fetchMock.mockResolvedValue(answer(200, 'seven'));
    const caller = new AbortController();
    const remove = vi.spyOn(caller.signal, 'removeEventListener');
    const result = await requestWithTimeout('/x', { signal: caller.signal }, (r) => r.text(), 5000);
    expect(result).toBe('seven');
    expect(vi.getTimerCount()).toBe(0);
    expect(remove).toHaveBeenCalledWith('abort', expect.any(Function));
  });

  it('raises the time-out error itself', async () => {
    vi.useFakeTimers();
    fetchMock.mockReturnValue(new Promise(() => undefined));
    const outcome = requestWithTimeout('/x', {}, async () => 1, 10).catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(10);
    const error = await outcome;
    expect(error).toBeInstanceOf(RequestTimeoutError);
    expect(error).toMatchObject({ name: 'RequestTimeoutError', message: 'The server did not respond in time' });
  });
});

describe('token and server', () => {
  it('start from storage and the default server without its trailing slash', () => {
    expect(client().api).toMatchObject({ token: null, server: DEFAULT, customServer: false });
    const stored = client({ 'quorvelle.token': 'tok-9', 'quorvelle.server': 'http://127.0.0.1:8787' }).api;
    expect(stored).toMatchObject({ token: 'tok-9', server: 'http://127.0.0.1:8787', customServer: true });
  });

  it('start signed out on the default server when storage cannot be read', () => {
    const api = new ApiClient({
      defaultServer: DEFAULT,
      storage: () => {
        throw new DOMException('denied', 'SecurityError');
      },
    });
    expect(api).toMatchObject({ token: null, server: DEFAULT });
    api.setToken('tok-2');
    api.setServer('https://else.test');
    expect(api).toMatchObject({ token: null, server: 'https://else.test' });
    api.setToken('tok-3');
    expect(api.token).toBe('tok-3');
  });

  it('store and drop the token', () => {
    const { api, storage } = client();
    api.setToken('tok-4');
    expect(storage.data.get('quorvelle.token')).toBe('tok-4');
    api.setToken(null);
    expect(storage.data.has('quorvelle.token')).toBe(false);
  });

  it.each([
    ['one trailing slash', 'https://own.test/', 'https://own.test'],
    ['several trailing slashes', 'https://own.test///', 'https://own.test'],
    ['a path', 'https://own.test/base/', 'https://own.test/base'],
  ])('store an address with %s without them', (_, address, stored) => {
    const { api, storage } = client();
    api.setServer(address);
    expect(api.server).toBe(stored);
    expect(storage.data.get('quorvelle.server')).toBe(stored);
    expect(api.customServer).toBe(true);
    expect(api.url('/me')).toBe(`${stored}/api/v1/me`);
  });

  it.each([`${DEFAULT}`, `${DEFAULT}/`, `${DEFAULT}//`])('forget the stored address for the default server %s', (address) => {
    const { api, storage } = client({ 'quorvelle.server': 'https://own.test' });
    api.setServer(address);
    expect(storage.data.has('quorvelle.server')).toBe(false);
    expect(api.server).toBe(DEFAULT);
    expect(api.customServer).toBe(false);
  });

  it.each([
    ['the same address', 'https://own.test/', 'tok-5'],
    ['a different address', 'https://other.test', null],
    ['the default server', DEFAULT, null],
  ])('keep the token only for the server in use: %s', (_, address, token) => {
    const { api, storage } = client({ 'quorvelle.token': 'tok-5', 'quorvelle.server': 'https://own.test' });
    api.setServer(address);
    expect(api.token).toBe(token);
    expect(storage.data.get('quorvelle.token') ?? null).toBe(token);
  });

  it('keep an empty server across restarts and address the page itself', async () => {
    const { api, storage } = client();
    api.setServer('');
    expect(storage.data.get('quorvelle.server')).toBe('');
    const restarted = new ApiClient({ defaultServer: DEFAULT, storage: () => storage });
    expect(restarted.server).toBe('');
    expect(restarted.customServer).toBe(true);
    expect(restarted.url('/mail/folders')).toBe('/api/v1/mail/folders');
    expect(restarted.wsUrl()).toBe(`${location.origin.replace(/^http/, 'ws')}/api/v1/ws`);
    fetchMock.mockResolvedValue(answer(200, '[]'));
    await restarted.get('/mail/folders');
    expect(lastCall()[0]).toBe('/api/v1/mail/folders');
  });

  it.each([
    ['https://mail.example.test', 'wss://mail.example.test/api/v1/ws'],
    ['http://127.0.0.1:8787', 'ws://127.0.0.1:8787/api/v1/ws'],
  ])('give the live-events address of %s', (server, expected) => {
    const { api } = client();
    api.setServer(server);
    expect(api.wsUrl()).toBe(expected);
  });
});
