#include "app/page_scripts.h"

namespace kcrm::app {

std::string_view page_user_script() {
  static constexpr std::string_view kScript = R"js((() => {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kcrm;
  if (!handler || window.__KCRM__) return;
  const post = handler.postMessage.bind(handler);
  const invoke = (cmd, args) => {
    if (typeof cmd !== 'string') return Promise.reject(new Error('invoke: the command name must be a string'));
    let message;
    try {
      message = JSON.stringify({ cmd, args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(new Error('invoke: the arguments cannot be sent: ' + error.message));
    }
    return post(message);
  };
  Object.defineProperty(window, '__KCRM__', {
    value: Object.freeze({ invoke }),
    enumerable: false,
    configurable: false,
    writable: false,
  });

  const external = new Set(['http:', 'https:', 'mailto:', 'tel:']);
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event.composedPath().find((node) => node instanceof HTMLAnchorElement);
    if (!anchor || !anchor.hasAttribute('href')) return;
    if (anchor.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(anchor.href, document.baseURI);
    } catch {
      return;
    }
    if (!external.has(url.protocol)) return;
    event.preventDefault();
    invoke('plugin:opener|open_url', { url: url.href }).catch((error) => console.error(error));
  });
})();
)js";
  return kScript;
}

}  // namespace kcrm::app
