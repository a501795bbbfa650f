// Notifications: the standard constructor is replaced by one that asks the host to show a desktop notification.
(() => {
  const invoke = window.__KIVORO__.invoke;
  let permission = 'default';
  let answered = false;

  class HostNotification extends EventTarget {
    constructor(title, options = {}) {
      super();
      if (arguments.length === 0) throw new TypeError("Failed to construct 'Notification': 1 argument required.");
      this.title = String(title);
      this.body = options.body === undefined ? '' : String(options.body);
      this.tag = options.tag === undefined ? '' : String(options.tag);
      this.icon = options.icon === undefined ? '' : String(options.icon);
      this.data = options.data === undefined ? null : options.data;
      this.onclick = null;
      this.onshow = null;
      this.onerror = null;
      this.onclose = null;
      invoke('notification.show', { title: this.title, body: this.body })
        .then(() => this.dispatchEvent(new Event('show')))
        .catch(() => this.dispatchEvent(new Event('error')));
    }

    close() {}

    static get permission() { return permission; }

    static get maxActions() { return 0; }

    static async requestPermission(callback) {
      const answer = await invoke('notification.requestPermission');
      permission = answer === 'granted' || answer === 'denied' ? answer : 'default';
      answered = true;
      if (typeof callback === 'function') callback(permission);
      return permission;
    }
  }

  Object.defineProperty(window, 'Notification', { value: HostNotification, writable: true, configurable: true });
  // Until the page asks, this platform reports notifications as denied, without asking the host.
  queueMicrotask(() => { if (!answered) permission = 'denied'; });
})();
