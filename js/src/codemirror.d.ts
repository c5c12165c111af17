/**
 * The query language in CodeMirror 6 editors: highlighting of the dialect,
 * and lint diagnostics that are the library's errors.
 */
import type { LanguageSupport, StreamLanguage } from '@codemirror/language';
import type { Diagnostic } from '@codemirror/lint';
import type { Extension } from '@codemirror/state';

/** The package's module, from any of its entries. */
export interface Library {
  splitJSON(query: string): string;
  ParseError: abstract new (...args: never[]) => {
    readonly message: string;
    readonly index: number | null;
    readonly hint?: string | null;
  };
}

/** The dialect's tokenizer. */
export const promsplitLanguage: StreamLanguage<unknown>;

/** Highlighting of the dialect. */
export function promsplit(): LanguageSupport;

/**
 * The library's verdict on `text`: no diagnostic when it splits, else one
 * error at the place where the parse stopped (the whole text when the
 * error has no place), with the library's message.
 */
export function promsplitDiagnostics(lib: Library, text: string): Diagnostic[];

/** A linter over promsplitDiagnostics; `config` goes to `linter()` of `@codemirror/lint`. */
export function promsplitLint(lib: Library, config?: Parameters<typeof import('@codemirror/lint').linter>[1]): Extension;
