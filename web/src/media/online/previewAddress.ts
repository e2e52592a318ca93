// Which addresses of an audio-library hit the page may use: links open in the
// user's browser when they are web addresses, and a preview plays only a web
// address that does not point into the user's machine or network.

/** The address when it is an absolute http or https address, else undefined. */
export function webAddress(url: string | undefined): string | undefined {
  if (!url) return undefined;
  try {
    const parsed = new URL(url);
    return parsed.protocol === 'http:' || parsed.protocol === 'https:' ? url : undefined;
  } catch {
    return undefined;
  }
}

const ipv4Number = (host: string): number | undefined => {
  const parts = host.split('.');
  if (parts.length !== 4 || parts.some((part) => !/^\d{1,3}$/.test(part) || Number(part) > 255)) return undefined;
  return parts.reduce((value, part) => value * 256 + Number(part), 0);
};

const inRange = (address: number, base: string, bits: number) => {
  const size = 2 ** (32 - bits);
  return Math.floor(address / size) === Math.floor((ipv4Number(base) ?? 0) / size);
};

/** Local, private, shared, benchmark, link-local, multicast and reserved IPv4 ranges. */
const LOCAL_IPV4: [string, number][] = [
  ['0.0.0.0', 8], ['10.0.0.0', 8], ['100.64.0.0', 10], ['127.0.0.0', 8], ['169.254.0.0', 16], ['172.16.0.0', 12],
  ['192.168.0.0', 16], ['198.18.0.0', 15], ['224.0.0.0', 4], ['240.0.0.0', 4],
];
const isLocalIpv4 = (address: number) => LOCAL_IPV4.some(([base, bits]) => inRange(address, base, bits));

/** The eight groups of an IPv6 literal as the URL parser writes it (compressed, hexadecimal). */
function ipv6Groups(literal: string): number[] | undefined {
  const [head, tail, ...rest] = literal.split('::');
  if (rest.length) return undefined;
  const read = (text: string | undefined) => (text ? text.split(':').map((group) => parseInt(group, 16)) : []);
  const front = read(head);
  const back = read(tail);
  if (tail === undefined) return front.length === 8 ? front : undefined;
  return [...front, ...new Array<number>(8 - front.length - back.length).fill(0), ...back];
}

function isLocalIpv6(literal: string): boolean {
  const g = ipv6Groups(literal);
  if (!g || g.some((group) => !Number.isFinite(group))) return true; // not understood: not played
  const embedded = g[6] * 65536 + g[7];
  const zeros = (count: number) => g.slice(0, count).every((group) => group === 0);
  if (zeros(6)) return true; // ::, ::1 and IPv4-compatible ::a.b.c.d
  if (zeros(5) && g[5] === 0xffff) return isLocalIpv4(embedded); // IPv4-mapped
  if (zeros(4) && g[4] === 0xffff && g[5] === 0) return isLocalIpv4(embedded); // IPv4-translated
  if (g[0] === 0x64 && g[1] === 0xff9b && g.slice(2, 6).every((group) => group === 0)) return isLocalIpv4(embedded); // NAT64
  if (g[0] === 0x64 && g[1] === 0xff9b && g[2] === 1) return true; // local-use NAT64
  if ((g[0] & 0xfe00) === 0xfc00) return true; // unique local
  if ((g[0] & 0xffc0) === 0xfe80 || (g[0] & 0xffc0) === 0xfec0) return true; // link-local, site-local
  return (g[0] & 0xff00) === 0xff00; // multicast
}

/**
 * The address a hit's preview may play: a web address whose host is neither
 * localhost (nor a name under it) nor an address in a local or private range,
 * as the back end checks the file it downloads. Undefined otherwise.
 */
export function previewAddress(url: string | undefined): string | undefined {
  if (!webAddress(url)) return undefined;
  const host = new URL(url as string).hostname.toLowerCase().replace(/\.$/, '');
  if (!host || host === 'localhost' || host.endsWith('.localhost')) return undefined;
  if (host.startsWith('[')) return isLocalIpv6(host.slice(1, -1)) ? undefined : url;
  const v4 = ipv4Number(host);
  return v4 !== undefined && isLocalIpv4(v4) ? undefined : url;
}
