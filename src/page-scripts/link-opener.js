// Link opener: http, https, mailto and tel links meant for a new window go to the system's handler.
(() => {
  const systemSchemes = new Set(['http:', 'https:', 'mailto:', 'tel:']);

  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event.composedPath().find((element) => element instanceof Element && element.tagName === 'A');
    if (!anchor || !anchor.hasAttribute('href')) return;
    if (anchor.getAttribute('target') !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try { url = new URL(anchor.href, document.baseURI); } catch { return; }
    if (!systemSchemes.has(url.protocol)) return;
    event.preventDefault();
    window.__KIVORO__.invoke('opener.openUrl', { url: url.href }).catch(() => {});
  });
})();
