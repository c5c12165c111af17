"""The split tree as Python objects, and its decoding from the JSON document.

A chain of n ``or`` terms is a document nested n deep, so nothing here
recurses: ``decode`` reads the library's document with its own stack (and
``_loads_deep``, a general JSON reader with an explicit stack, reads anything
of another shape), and every method of Expression walks the tree with an
explicit stack. The nodes are NamedTuples built with ``tuple.__new__``: the
cheapest typed, immutable record Python has, which is what lets ``split``
keep up with the library.
"""

from __future__ import annotations

import builtins
import json
import re
from collections.abc import Iterator
# The C string scanner of json.loads itself; typeshed does not declare it.
from json.decoder import scanstring  # type: ignore[attr-defined]
from typing import Any, Final, NamedTuple, Optional, Tuple


class Modifier(NamedTuple):
    """A modifier of a binary operation.

    ``op`` is "" when absent; group modifiers are "on"/"ignoring", join
    modifiers "group_left"/"group_right". ``args`` is None when the modifier
    has no label list, else the labels in order.
    """

    op: str
    args: Optional[Tuple[str, ...]]


NO_MODIFIER: Final = Modifier("", None)


def _no_order(self: Any, other: Any) -> Any:
    return NotImplemented


class _Record(NamedTuple):
    """The seven members of a node, as the document has them."""

    is_binary_op: bool
    left: Optional[Expression]
    right: Optional[Expression]
    op: str
    group_modifier: Modifier
    join_modifier: Modifier
    code: str


# kind, span, metrics, bool: see Expression.
NodeFacts = Tuple[str, Tuple[int, int], Tuple[str, ...], bool]


def walk_tree(root: Any) -> Iterator[Any]:
    """Every node of a tree of left/right children, parents before
    children, left before right; a loop, since chains nest thousands deep."""
    stack = [root]
    while stack:
        node = stack.pop()
        yield node
        if node.right is not None:
            stack.append(node.right)
        if node.left is not None:
            stack.append(node.left)


class Expression(_Record):
    """A node of the split tree: an immutable, typed record.

    A split node (``is_binary_op``) has both children and ``op`` one of
    and/or/unless/==/!=/>/</>=/<=; a leaf has neither and ``op`` "". ``code``
    is the node's canonical query text.

    Beside the seven members, the facts of the node (None for a node that
    ``split`` did not make, such as one from ``_replace``):

    - ``kind``: "logical" or "comparison" for a split node; for a leaf the
      construct at its top: "selector", "subquery", "number", "string",
      "duration", "function", "aggregation", "operation" or "list";
    - ``span``: ``(start, end)`` such that ``query[start:end]`` is the text
      the node comes from (indices of the str, or of the bytes when the
      query was bytes), without parentheses around it; whatever a template
      makes spans the template's use;
    - ``metrics``: the metric names the node reads, sorted, each once;
    - ``bool``: a comparison with the bool modifier.

    The facts are attributes, not members: unpacking, ``len``, ``_asdict``,
    ``_fields``, equality, hashing and repr are those of the seven members,
    as they always were (two splits of texts that differ only in spacing
    are equal). Equality, hashing and repr do not recurse, so they work on
    trees of any depth; nodes have no order.
    """

    _facts: Optional[NodeFacts] = None

    @property
    def kind(self) -> Optional[str]:
        f = self._facts
        return None if f is None else f[0]

    @property
    def span(self) -> Optional[Tuple[int, int]]:
        f = self._facts
        return None if f is None else f[1]

    @property
    def metrics(self) -> Optional[Tuple[str, ...]]:
        f = self._facts
        return None if f is None else f[2]

    # Named as the facts name it; the builtin stays reachable as builtins.bool.
    @property
    def bool(self) -> Optional[builtins.bool]:
        f = self._facts
        return None if f is None else f[3]

    def __setattr__(self, name: str, value: Any) -> None:
        raise AttributeError(f"Expression is immutable: cannot set {name!r}")

    def __delattr__(self, name: str) -> None:
        raise AttributeError(f"Expression is immutable: cannot delete {name!r}")

    def __reduce__(self) -> Any:
        return (_rebuild, (tuple(self), self._facts))

    def walk(self) -> Iterator[Expression]:
        """Yields every node, parents before children, left before right."""
        return walk_tree(self)

    def _own_fields(self) -> tuple[Any, ...]:
        return (self.is_binary_op, self.op, self.code, self.group_modifier, self.join_modifier)

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Expression):
            return NotImplemented
        pairs: list[tuple[Expression | None, Expression | None]] = [(self, other)]
        while pairs:
            a, b = pairs.pop()
            if a is b:
                continue
            if a is None or b is None or a._own_fields() != b._own_fields():
                return False
            pairs.append((a.right, b.right))
            pairs.append((a.left, b.left))
        return True

    def __ne__(self, other: object) -> bool:
        equal = self.__eq__(other)
        return equal if equal is NotImplemented else not equal

    def __hash__(self) -> int:
        # Equal trees have equal roots: the root alone is a valid hash.
        return hash(self._own_fields())

    __lt__ = __le__ = __gt__ = __ge__ = _no_order

    def __repr__(self) -> str:
        out: list[str] = []
        stack: list[str | Expression | None] = [self]
        while stack:
            item = stack.pop()
            if item is None or isinstance(item, str):
                out.append("None" if item is None else item)
                continue
            stack += reversed((
                f"Expression(is_binary_op={item.is_binary_op!r}, left=",
                item.left,
                ", right=",
                item.right,
                f", op={item.op!r}, group_modifier={item.group_modifier!r}, "
                f"join_modifier={item.join_modifier!r}, code={item.code!r})",
            ))
        return "".join(out)


_set_facts: Final = object.__setattr__


def _rebuild(members: tuple[Any, ...], facts: Optional[NodeFacts]) -> Expression:
    node = _new(Expression, members)
    if facts is not None:
        _set_facts(node, "_facts", facts)
    return node


def attach_facts(root: Expression, facts: list[NodeFacts]) -> None:
    """Gives each node of root, in pre-order, its facts."""
    if len(facts) != sum(1 for _ in root.walk()):
        raise ValueError("the facts do not match the split tree")
    for node, f in zip(root.walk(), facts):
        _set_facts(node, "_facts", f)


_NODE_KEYS: Final = ("is_binary_op", "left", "right", "op", "group_modifier", "join_modifier", "code")
_MODIFIER_KEYS: Final = ("op", "args")
_new: Final = tuple.__new__


def _build(pairs: list[tuple[str, Any]]) -> Expression | Modifier:
    """object_pairs_hook: one JSON object of the document as its Python type."""
    keys = tuple(k for k, _ in pairs)
    values = [v for _, v in pairs]
    if keys == _NODE_KEYS:
        return _new(Expression, values)
    if keys == _MODIFIER_KEYS:
        op, args = values
        return NO_MODIFIER if op == "" and args is None else Modifier(op, None if args is None else tuple(args))
    raise ValueError(f"unexpected object in the split document: keys {keys}")


# The document is the library's own: no spaces, members always in the same
# order, and most nodes leaves without modifiers, whose text up to the code
# is always the same. decode reads it with these constants and the C string
# scanner, keeping its own stack; anything else goes to the general reader.
_LEAF: Final = (
    '{"is_binary_op":false,"left":null,"right":null,"op":"",'
    '"group_modifier":{"op":"","args":null},"join_modifier":{"op":"","args":null},"code":"'
)
_SPLIT: Final = '{"is_binary_op":true,"left":'
_RIGHT: Final = ',"right":'
_OP: Final = ',"op":"'
_GROUP: Final = ',"group_modifier":'
_JOIN: Final = ',"join_modifier":'
_CODE: Final = ',"code":"'
_NO_MODIFIER_TEXT: Final = '{"op":"","args":null}'


class _Irregular(Exception):
    """The document is not in the shape the fast reader knows."""


def _modifier(doc: str, pos: int) -> tuple[Modifier, int]:
    if doc.startswith(_NO_MODIFIER_TEXT, pos):
        return NO_MODIFIER, pos + len(_NO_MODIFIER_TEXT)
    if not doc.startswith('{"op":"', pos):
        raise _Irregular
    op, pos = scanstring(doc, pos + 7)
    if doc.startswith(',"args":null}', pos):
        return Modifier(op, None), pos + 13
    if not doc.startswith(',"args":[', pos):
        raise _Irregular
    pos += 9
    args: list[str] = []
    if doc.startswith("]}", pos):
        return Modifier(op, ()), pos + 2
    while True:
        if not doc.startswith('"', pos):
            raise _Irregular
        arg, pos = scanstring(doc, pos + 1)
        args.append(arg)
        if doc.startswith(",", pos):
            pos += 1
        elif doc.startswith("]}", pos):
            return Modifier(op, tuple(args)), pos + 2
        else:
            raise _Irregular


def _decode_fast(doc: str) -> Expression:
    leaf, split, right, op_key, group_key, join_key, code_key = (
        _LEAF, _SPLIT, _RIGHT, _OP, _GROUP, _JOIN, _CODE
    )
    n_leaf, n_split, n_right, n_op = len(_LEAF), len(_SPLIT), len(_RIGHT), len(_OP)
    n_group, n_join, n_code = len(_GROUP), len(_JOIN), len(_CODE)
    new, scan, no_mod = _new, scanstring, NO_MODIFIER
    # Open split nodes: their left child once read, else None.
    stack: list[Expression | None] = []
    pos = 0
    while True:
        if doc.startswith(leaf, pos):
            code, pos = scan(doc, pos + n_leaf)
            if not doc.startswith("}", pos):
                raise _Irregular
            pos += 1
            node = new(Expression, (False, None, None, "", no_mod, no_mod, code))
        elif doc.startswith(split, pos):
            stack.append(None)
            pos += n_split
            continue
        else:
            raise _Irregular
        # A node ended: it is the left child of the innermost open node, or
        # its right child, which closes that node (and maybe more).
        while stack:
            left = stack[-1]
            if left is None:
                stack[-1] = node
                if not doc.startswith(right, pos):
                    raise _Irregular
                pos += n_right
                break
            stack.pop()
            if not doc.startswith(op_key, pos):
                raise _Irregular
            op, pos = scan(doc, pos + n_op)
            if not doc.startswith(group_key, pos):
                raise _Irregular
            group, pos = _modifier(doc, pos + n_group)
            if not doc.startswith(join_key, pos):
                raise _Irregular
            join, pos = _modifier(doc, pos + n_join)
            if not doc.startswith(code_key, pos):
                raise _Irregular
            code, pos = scan(doc, pos + n_code)
            if not doc.startswith("}", pos):
                raise _Irregular
            pos += 1
            node = new(Expression, (True, left, node, op, group, join, code))
        else:
            if pos != len(doc):
                raise _Irregular
            return node


def decode(doc: str) -> Expression:
    """The tree of a split document."""
    try:
        return _decode_fast(doc)
    except (_Irregular, ValueError, IndexError):
        pass
    root = _loads_deep(doc, _build)
    if not isinstance(root, Expression):
        raise ValueError("the split document is not a node")
    return root


_WS: Final = re.compile(r"[ \t\n\r]*")
_SCALAR: Final = re.compile(r"null|true|false|-?(?:0|[1-9][0-9]*)(?:\.[0-9]+)?(?:[eE][-+]?[0-9]+)?")
_LITERALS: Final[dict[str, Any]] = {"null": None, "true": True, "false": False}


def _loads_deep(text: str, hook: Any) -> Any:
    """json.loads(text, object_pairs_hook=hook) with an explicit stack.

    ``open_items[i]`` collects the members (key, value) of an open object or
    the elements of an open array; ``open_keys[i]`` is the pending key of an
    object, None for an array.
    """
    open_items: list[list[Any]] = []
    open_keys: list[str | None] = []

    def fail(pos: int) -> ValueError:
        return ValueError(f"malformed split document at offset {pos}")

    def skip(pos: int) -> int:
        return _WS.match(text, pos).end()  # type: ignore[union-attr]

    def key(pos: int) -> tuple[str, int]:
        # At a member: '"key" :' then the value.
        if not text.startswith('"', pos):
            raise fail(pos)
        name, pos = scanstring(text, pos + 1)
        pos = skip(pos)
        if not text.startswith(":", pos):
            raise fail(pos)
        return name, skip(pos + 1)

    pos = skip(0)
    while True:
        # A value starts at pos.
        c = text[pos : pos + 1]
        if c in ("{", "["):
            pos = skip(pos + 1)
            if text.startswith("}" if c == "{" else "]", pos):
                value, pos = (hook([]) if c == "{" else []), pos + 1
            else:
                open_items.append([])
                if c == "{":
                    first, pos = key(pos)
                    open_keys.append(first)
                else:
                    open_keys.append(None)
                continue
        elif c == '"':
            value, pos = scanstring(text, pos + 1)
        else:
            m = _SCALAR.match(text, pos)
            if m is None:
                raise fail(pos)
            word, pos = m.group(), m.end()
            value = _LITERALS[word] if word in _LITERALS else json.loads(word)
        # A value ended: store it, then close every container that ends here.
        while True:
            pos = skip(pos)
            if not open_items:
                if pos != len(text):
                    raise fail(pos)
                return value
            items, name = open_items[-1], open_keys[-1]
            items.append(value if name is None else (name, value))
            if text.startswith(",", pos):
                pos = skip(pos + 1)
                if name is not None:
                    open_keys[-1], pos = key(pos)
                break
            if not text.startswith("]" if name is None else "}", pos):
                raise fail(pos)
            pos += 1
            open_items.pop()
            open_keys.pop()
            value = items if name is None else hook(items)
