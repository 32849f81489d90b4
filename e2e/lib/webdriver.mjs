// A small W3C WebDriver client over fetch. Every request carries a time limit: a browser that
// never answers must fail the journey, not hang it.

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

export class WebDriverError extends Error {
  constructor(message, { status, error } = {}) {
    super(message);
    this.status = status;
    this.error = error;
  }
}

async function call(base, method, path, body, timeoutMs) {
  let response;
  try {
    response = await fetch(base + path, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json; charset=utf-8' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
  } catch (cause) {
    throw new WebDriverError(`${method} ${path}: ${cause.name === 'TimeoutError' ? `no answer in ${timeoutMs} ms` : cause.message}`);
  }
  const text = await response.text();
  let payload;
  try {
    payload = JSON.parse(text);
  } catch {
    throw new WebDriverError(`${method} ${path}: HTTP ${response.status}: ${text.slice(0, 200)}`, { status: response.status });
  }
  const value = payload && 'value' in payload ? payload.value : payload;
  if (!response.ok) {
    const error = value && value.error ? value.error : 'unknown error';
    const message = value && value.message ? value.message : text.slice(0, 200);
    throw new WebDriverError(`${method} ${path}: ${error}: ${message}`, { status: response.status, error });
  }
  return value;
}

export class Session {
  constructor(base, id, { timeoutMs }) {
    this.base = base;
    this.id = id;
    this.timeoutMs = timeoutMs;
  }

  static async create(base, capabilities, { timeoutMs = 30000 } = {}) {
    const value = await call(base, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } }, timeoutMs);
    return new Session(base, value.sessionId, { timeoutMs });
  }

  request(method, path, body, timeoutMs = this.timeoutMs) {
    return call(this.base, method, `/session/${this.id}${path}`, body, timeoutMs);
  }

  navigate(url) {
    return this.request('POST', '/url', { url });
  }

  currentUrl() {
    return this.request('GET', '/url');
  }

  title() {
    return this.request('GET', '/title');
  }

  windowHandles() {
    return this.request('GET', '/window/handles');
  }

  // The first element matching a CSS selector: its WebDriver id.
  async findElement(selector) {
    const value = await this.request('POST', '/element', { using: 'css selector', value: selector });
    return value[ELEMENT_KEY];
  }

  // Types `text` into the element the way a keyboard does (key events, one character after another).
  sendKeys(elementId, text) {
    return this.request('POST', `/element/${elementId}/value`, { text });
  }

  // Runs `script` (a function body) with `args`; returns its result.
  execute(script, args = []) {
    return this.request('POST', '/execute/sync', { script, args });
  }

  // Runs `script` with `args`; the last argument is the callback that ends the script.
  async executeAsync(script, args = [], timeoutMs = this.timeoutMs) {
    await this.request('POST', '/timeouts', { script: timeoutMs });
    return this.request('POST', '/execute/async', { script, args }, timeoutMs + 5000);
  }

  // Invokes a host command through the page's bridge: {ok: true, value} or {ok: false, message}.
  invoke(command, args = {}, timeoutMs = this.timeoutMs) {
    return this.executeAsync(
      `const [command, args, done] = arguments;
       window.__KCRM__.invoke(command, args).then(
         (value) => done({ ok: true, value }),
         (error) => done({ ok: false, message: error instanceof Error ? error.message : String(error), isError: error instanceof Error }));`,
      [command, args],
      timeoutMs,
    );
  }

  async waitFor(script, args = [], { timeoutMs = 10000, intervalMs = 100 } = {}) {
    const deadline = Date.now() + timeoutMs;
    let last;
    while (Date.now() < deadline) {
      try {
        last = await this.execute(script, args);
        if (last) return last;
      } catch (error) {
        last = error;
      }
      await new Promise((resolve) => setTimeout(resolve, intervalMs));
    }
    throw new Error(`condition not met in ${timeoutMs} ms: ${script} (last: ${last})`);
  }

  async screenshot() {
    return Buffer.from(await this.request('GET', '/screenshot'), 'base64');
  }

  async delete() {
    try {
      await this.request('DELETE', '', undefined, 10000);
    } catch {
      // The browser may already be gone (quit from the tray).
    }
  }
}

export { ELEMENT_KEY };
