// Injected at document start into the shell's own pages. It carries calls to
// the shell and events back; the page's binding modules are its only users.
(() => {
  if (window.__WEBSHELL_INTERNALS__) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.webshell;
  if (!channel) return;
  let nextId = 1;
  const listeners = new Map();

  const invoke = (cmd, args = {}) => {
    const id = nextId++;
    let message;
    try {
      message = JSON.stringify({ id, cmd, args });
    } catch (error) {
      return Promise.reject(String(error && error.message ? error.message : error));
    }
    return channel.postMessage(message).then(
      (text) => (text === undefined || text === null || text === '' ? null : JSON.parse(text)),
      (error) => Promise.reject(typeof error === 'string' ? error : String(error && error.message ? error.message : error)),
    );
  };

  const dispatch = (event, payload) => {
    const handlers = listeners.get(event);
    if (!handlers) return;
    for (const handler of Array.from(handlers.values())) {
      try {
        handler({ event, payload });
      } catch (error) {
        console.error(error);
      }
    }
  };

  const listen = (event, handler) => {
    let handlers = listeners.get(event);
    if (!handlers) {
      handlers = new Map();
      listeners.set(event, handlers);
    }
    return invoke('event|listen', { event }).then((id) => {
      handlers.set(id, handler);
      return () => {
        handlers.delete(id);
        return invoke('event|unlisten', { event, eventId: id }).catch(() => {});
      };
    });
  };

  Object.defineProperty(window, '__WEBSHELL_INTERNALS__', {
    value: Object.freeze({ invoke, listen, dispatch, platform: 'linux' }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
  channel.postMessage(JSON.stringify({ id: 0, cmd: '__ready', args: {} })).catch(() => {});
})();
