// Before npm pack or publish: the package is its dist/, which `make js`
// builds at the top of the checkout.
import { existsSync } from 'node:fs';

const files = ['dist/promsplit.js', 'dist/promsplit.global.js', 'dist/promsplit.d.ts'];
const missing = files.filter((f) => !existsSync(new URL(`../${f}`, import.meta.url)));
if (missing.length > 0) {
  console.error(`missing ${missing.join(', ')}: run make js at the top of the checkout first`);
  process.exit(1);
}
