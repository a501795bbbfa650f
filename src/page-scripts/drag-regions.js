// Drag regions: a press on an element marked data-drag-region moves the window; a double press toggles maximise.
(() => {
  const clickableTags = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY']);
  const clickableRoles = new Set(['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option']);

  const isClickable = (element) => {
    if (clickableTags.has(element.tagName)) return true;
    const editable = element.getAttribute('contenteditable');
    if (editable !== null && editable !== 'false') return true;
    const tabindex = element.getAttribute('tabindex');
    if (tabindex !== null && tabindex !== '-1') return true;
    return clickableRoles.has(element.getAttribute('role'));
  };

  const startsDrag = (event) => {
    const path = event.composedPath();
    const target = path[0];
    for (const element of path) {
      if (!(element instanceof HTMLElement)) continue;
      const value = element.getAttribute('data-drag-region');
      if (value === null) {
        if (isClickable(element)) return false;
        continue;
      }
      if (value === 'deep') return true;
      if (value === '' || value === 'true') return element === target;
      return false;
    }
    return false;
  };

  window.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return;
    if (!startsDrag(event)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    const operation = event.detail === 2 ? 'window.toggleMaximizeByDoublePress' : 'window.startMove';
    window.__KIVORO__.invoke(operation).catch(() => {});
  }, true);
})();
