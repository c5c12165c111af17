// Before npm pack or publish: the package is its dist/, which `make js`
// builds at the top of the checkout.
import { existsSync, readFileSync } from 'node:fs';

const { files } = JSON.parse(readFileSync(new URL('../package.json', import.meta.url), 'utf8'));
const missing = files.filter((f) => !existsSync(new URL(`../${f}`, import.meta.url)));
if (missing.length > 0) {
  console.error(`missing ${missing.join(', ')}: run make js at the top of the checkout first`);
  process.exit(1);
}
