"""The split tree as Python objects, and its decoding from the JSON document.

A chain of n ``or`` terms is a document nested n deep. ``json.loads`` recurses
once per level and stops at the interpreter's recursion limit, so deep
documents go through ``_loads_deep``, which keeps its own stack. Both build
the objects bottom-up through the same hook, and every method of Expression
walks the tree with an explicit stack: no depth is too deep.
"""

from __future__ import annotations

import json
import re
from collections.abc import Iterator
from dataclasses import dataclass
# The C string scanner of json.loads itself; typeshed does not declare it.
from json.decoder import scanstring  # type: ignore[attr-defined]
from typing import Any, Final


@dataclass(frozen=True, slots=True)
class Modifier:
    """A modifier of a binary operation.

    ``op`` is "" when absent; group modifiers are "on"/"ignoring", join
    modifiers "group_left"/"group_right". ``args`` is None when the modifier
    has no label list, else the labels in order.
    """

    op: str
    args: tuple[str, ...] | None


@dataclass(frozen=True, slots=True, eq=False, repr=False)
class Expression:
    """A node of the split tree.

    A split node (``is_binary_op``) has both children and ``op`` one of
    and/or/unless/==/!=/>/</>=/<=; a leaf has neither and ``op`` "". ``code``
    is the node's canonical query text.

    Equality, hashing and repr do not recurse, so they work on trees of any
    depth.
    """

    is_binary_op: bool
    left: Expression | None
    right: Expression | None
    op: str
    group_modifier: Modifier
    join_modifier: Modifier
    code: str

    def walk(self) -> Iterator[Expression]:
        """Yields every node, parents before children, left before right."""
        stack: list[Expression] = [self]
        while stack:
            node = stack.pop()
            yield node
            if node.right is not None:
                stack.append(node.right)
            if node.left is not None:
                stack.append(node.left)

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

    def __hash__(self) -> int:
        # Equal trees have equal roots: the root alone is a valid hash.
        return hash(self._own_fields())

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


_NODE_KEYS: Final = ("is_binary_op", "left", "right", "op", "group_modifier", "join_modifier", "code")
_MODIFIER_KEYS: Final = ("op", "args")


def _build(pairs: list[tuple[str, Any]]) -> Expression | Modifier:
    """object_pairs_hook: one JSON object of the document as its Python type."""
    keys = tuple(k for k, _ in pairs)
    values = [v for _, v in pairs]
    if keys == _NODE_KEYS:
        return Expression(*values)
    if keys == _MODIFIER_KEYS:
        op, args = values
        return Modifier(op, None if args is None else tuple(args))
    raise ValueError(f"unexpected object in the split document: keys {keys}")


# json.loads is used below this many split nodes: the nesting is at most the
# count plus three (leaf, modifier, args), far from the recursion limit.
_SHALLOW: Final = 200
_SPLIT_NODE: Final = '"is_binary_op":true'  # cannot occur inside a string: its quotes would be escaped

_WS: Final = re.compile(r"[ \t\n\r]*")
_SCALAR: Final = re.compile(r"null|true|false|-?(?:0|[1-9][0-9]*)(?:\.[0-9]+)?(?:[eE][-+]?[0-9]+)?")
_LITERALS: Final[dict[str, Any]] = {"null": None, "true": True, "false": False}


def decode(doc: str) -> Expression:
    """The tree of a split document."""
    root: Any = None
    if doc.count(_SPLIT_NODE) < _SHALLOW:
        try:
            root = json.loads(doc, object_pairs_hook=_build)
        except RecursionError:  # the caller itself runs deep in recursion
            pass
    if root is None:
        root = _loads_deep(doc, _build)
    if not isinstance(root, Expression):
        raise ValueError("the split document is not a node")
    return root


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
