// Takes clicks on links meant for a new tab or window (target exactly "_blank", or Ctrl or
// Shift held) to http, https, mailto and tel addresses, and hands them to the system's default
// handler through the page bridge instead. Every other click keeps its ordinary effect.
(() => {
  'use strict';
  // Only the top-level document: some web views run document-start scripts in frames too.
  if (window.top !== window) return;

  const handoff_protocols = ['http:', 'https:', 'mailto:', 'tel:'];
  const URL_ = URL;

  // HTML links hold strings; SVG links hold animated strings.
  const text_of = (property) => {
    if (typeof property === 'string') return property;
    if (property !== null && typeof property === 'object' && typeof property.animVal === 'string') {
      return property.animVal;
    }
    return '';
  };

  const first_link = (event) => {
    for (const node of event.composedPath()) {
      if (node && node.nodeType === 1 && String(node.nodeName).toUpperCase() === 'A') return node;
    }
    return null;
  };

  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = first_link(event);
    if (link === null) return;
    const href = text_of(link.href);  // "" when the link has no address
    if (href === '') return;
    if (text_of(link.target) !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let address;
    try {
      address = new URL_(href, document.baseURI);
    } catch {
      return;
    }
    if (!handoff_protocols.includes(address.protocol)) return;
    const invoke = window.__qelto_invoke;
    if (typeof invoke !== 'function') return;  // no bridge: leave the click to the web view
    event.preventDefault();
    try {
      invoke('opener.open_url', { url: address.href }).catch(() => {});
    } catch {
      // The click is taken either way; a failed call opens nothing and shows nothing.
    }
  });
})();
