// The declarations as a CommonJS user's TypeScript sees them.
import promsplit = require('promsplit');

const tree: promsplit.Expression = promsplit.split('a > 1');
const op: string = tree.isBinaryOp ? tree.left.code : tree.code;
console.log(op, promsplit.splitJSON('up'));
