// Standard Base64 with "=" padding, both ways across the bridge. Where the engine has its own
// Uint8Array Base64 methods they do the work in one native step (a register's answer of 14 MB
// decodes in about 10 ms instead of about 200 ms); elsewhere the portable way below.

const SLICE = 16384;

interface NativeBase64 {
  fromBase64?: (text: string) => Uint8Array<ArrayBuffer>;
}
interface NativeToBase64 {
  toBase64?: () => string;
}

function nativeDecoder(): ((text: string) => Uint8Array<ArrayBuffer>) | undefined {
  const decode = (Uint8Array as unknown as NativeBase64).fromBase64;
  return typeof decode === 'function' ? decode.bind(Uint8Array) : undefined;
}

/**
 * Encodes bytes: one-byte-per-character string built a slice of 16384 bytes at a time
 * (keeps every fromCharCode call within the engine's argument limits), encoded in one step.
 */
export function bytesToBase64(bytes: Uint8Array): string {
  const native = (bytes as unknown as NativeToBase64).toBase64;
  if (typeof native === 'function') return native.call(bytes);
  const parts: string[] = [];
  for (let at = 0; at < bytes.length; at += SLICE) {
    const slice = bytes.subarray(at, at + SLICE);
    parts.push(String.fromCharCode.apply(null, slice as unknown as number[]));
  }
  return btoa(parts.join(''));
}

export function base64ToBytes(text: string): Uint8Array<ArrayBuffer> {
  if (!text) return new Uint8Array(0);
  const native = nativeDecoder();
  if (native) return native(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
