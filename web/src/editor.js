// The query box: a CodeMirror editor with the dialect's highlighting and the
// library's errors as lint marks, and a mark for the span of the node that
// is hovered or focused in the tree.
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { bracketMatching, HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { lintKeymap } from '@codemirror/lint';
import { EditorState, StateEffect, StateField } from '@codemirror/state';
import { Decoration, EditorView, keymap, placeholder } from '@codemirror/view';
import { tags } from '@lezer/highlight';
import { promsplit as promsplitSupport, promsplitLint } from 'promsplit/codemirror';

// Colours come from the page's style sheet, which has a light and a dark set.
const highlight = HighlightStyle.define([
  { tag: tags.keyword, color: 'var(--hl-keyword)', fontWeight: '600' },
  { tag: tags.string, color: 'var(--hl-string)' },
  { tag: tags.number, color: 'var(--hl-number)' },
  { tag: tags.comment, color: 'var(--hl-comment)', fontStyle: 'italic' },
  { tag: tags.function(tags.variableName), color: 'var(--hl-function)' },
  { tag: tags.labelName, color: 'var(--hl-label)' },
  { tag: tags.operator, color: 'var(--hl-operator)', fontWeight: '600' },
]);

const theme = EditorView.theme({
  '&': { color: 'var(--ink)', backgroundColor: 'var(--field)', border: '1px solid var(--line)', borderRadius: '6px' },
  '&.cm-focused': { outline: '2px solid var(--focus)', outlineOffset: '1px' },
  '.cm-content': { fontFamily: 'var(--mono)', fontSize: '0.95rem', padding: '0.5rem 0', caretColor: 'var(--ink)' },
  '.cm-scroller': { fontFamily: 'var(--mono)', minHeight: '4.8rem' },
  '.cm-placeholder': { color: 'var(--muted)' },
  '&.cm-focused .cm-cursor': { borderLeftColor: 'var(--ink)' },
  '&.cm-focused .cm-selectionBackground, .cm-selectionBackground': { backgroundColor: 'var(--selection) !important' },
  '.cm-span': { backgroundColor: 'var(--span)', borderRadius: '2px' },
  '.cm-tooltip': { backgroundColor: 'var(--panel)', color: 'var(--ink)', border: '1px solid var(--line)' },
  '.cm-diagnostic-error': { borderLeftColor: 'var(--error)' },
});

const setSpan = StateEffect.define();
const spanMark = Decoration.mark({ class: 'cm-span' });
const spanField = StateField.define({
  create: () => Decoration.none,
  update(marks, tr) {
    marks = marks.map(tr.changes);
    for (const e of tr.effects) {
      if (e.is(setSpan)) marks = e.value === null ? Decoration.none : Decoration.set([spanMark.range(e.value[0], e.value[1])]);
    }
    return marks;
  },
  provide: (f) => EditorView.decorations.from(f),
});

// Replaces the fallback textarea inside parent with the editor; onChange
// gets the text after every change.
export function createEditor(parent, lib, { text, labelId, onChange }) {
  const view = new EditorView({
    parent,
    state: EditorState.create({
      doc: text,
      extensions: [
        history(),
        bracketMatching(),
        EditorView.lineWrapping,
        placeholder('rate(http_requests_total[5m]) > 1 and on(job) up'),
        keymap.of([...defaultKeymap, ...historyKeymap, ...lintKeymap]),
        promsplitSupport(),
        syntaxHighlighting(highlight),
        promsplitLint(lib, { delay: 150 }),
        spanField,
        theme,
        EditorView.contentAttributes.of({ 'aria-labelledby': labelId, spellcheck: 'false', autocapitalize: 'off' }),
        EditorView.updateListener.of((u) => {
          if (u.docChanged) onChange(u.state.doc.toString());
        }),
      ],
    }),
  });
  parent.querySelector('textarea')?.remove();
  return {
    get text() {
      return view.state.doc.toString();
    },
    set text(value) {
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: value } });
    },
    // Marks [from, to) of the text, or nothing for null.
    mark(span) {
      const length = view.state.doc.length;
      const valid = span !== null && span[0] >= 0 && span[0] <= span[1] && span[1] <= length && span[0] < span[1];
      view.dispatch({ effects: setSpan.of(valid ? span : null) });
    },
    focus: () => view.focus(),
  };
}
