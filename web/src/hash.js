// The query, and the server and range to explain it on, kept in the page's
// address, so that a link shows the same: #q=<encodeURIComponent(query)>,
// then &server=<...>&range=<...> when they are set.

export function readHash(hash = location.hash) {
  const state = { query: null, server: '', range: '' };
  for (const pair of hash.replace(/^#/, '').split('&')) {
    const eq = pair.indexOf('=');
    if (eq < 0) continue;
    let value;
    try {
      value = decodeURIComponent(pair.slice(eq + 1));
    } catch {
      continue; // a broken escape: as if the member were not there
    }
    const key = pair.slice(0, eq);
    if (key === 'q') state.query = value;
    else if (key === 'server') state.server = value;
    else if (key === 'range') state.range = value;
  }
  return state;
}

export function hashOf({ query, server, range }) {
  let hash = `#q=${encodeURIComponent(query)}`;
  if (server) hash += `&server=${encodeURIComponent(server)}`;
  if (server && range) hash += `&range=${encodeURIComponent(range)}`;
  return hash;
}

// Replaces the address's hash without a new history entry per keystroke.
export function writeHash(state) {
  const hash = hashOf(state);
  if (location.hash !== hash) history.replaceState(null, '', hash);
}
