// The host bridge: window.__KIVORO__ with the window label, invoke, listen and emit.
// One QWebChannel per page carries {id, operation, args}; replies and events come back as signals.
(() => {
  if (window.__KIVORO__) return;
  const windowLabel = __KIVORO_WINDOW_LABEL__;
  const pending = new Map();
  const handlers = new Map();
  let nextId = 1;
  let hostReady;
  let hostFailed;
  const host = new Promise((resolve, reject) => { hostReady = resolve; hostFailed = reject; });
  // Unanswered calls would otherwise wait for good; each call's own promise carries the refusal.
  host.catch(() => {});

  const settle = (text) => {
    let reply;
    try { reply = JSON.parse(text); } catch { return; }
    const call = pending.get(reply.id);
    if (!call) return;
    pending.delete(reply.id);
    if (reply.ok) call.resolve(reply.value);
    else call.reject(String(reply.error));
  };

  const dispatchEvent = (text) => {
    let record;
    try { record = JSON.parse(text); } catch { return; }
    const handler = handlers.get(record.id);
    if (handler) handler({ event: record.event, id: record.id, payload: record.payload });
  };

  // The transport is usually there at once; a busy engine can take seconds. Poll often for the first
  // second, then slower, and give up after half a minute so calls fail instead of hanging.
  const connect = (attempt) => {
    if (typeof qt === 'undefined' || !qt.webChannelTransport) {
      if (attempt < 200) setTimeout(() => connect(attempt + 1), 5);
      else if (attempt < 490) setTimeout(() => connect(attempt + 1), 100);
      else hostFailed('the host bridge did not start');
      return;
    }
    new QWebChannel(qt.webChannelTransport, (channel) => {
      const object = channel.objects.kivoroHost;
      object.replied.connect(settle);
      object.eventDelivered.connect(dispatchEvent);
      hostReady(object);
    });
  };
  connect(0);

  const invoke = (operation, args) => new Promise((resolve, reject) => {
    if (typeof operation !== 'string') { reject('the operation must be a text'); return; }
    const id = nextId++;
    let message;
    try { message = JSON.stringify({ id, operation, args: args === undefined ? {} : args }); }
    catch (error) { reject(String(error)); return; }
    pending.set(id, { resolve, reject });
    host.then((object) => object.call(message), (error) => { pending.delete(id); reject(error); });
  });

  const listen = async (event, handler) => {
    const id = await invoke('event.listen', { event });
    handlers.set(id, handler);
    return async () => {
      handlers.delete(id);
      await invoke('event.unlisten', { event, id });
    };
  };

  const emit = async (event, payload) => {
    await invoke('event.emit', { event, payload: payload === undefined ? null : payload });
  };

  Object.defineProperty(window, '__KIVORO__', {
    value: Object.freeze({ windowLabel, invoke, listen, emit }),
    writable: false,
    configurable: false,
  });
})();
