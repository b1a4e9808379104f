// Native dialogs: a message with OK (and Cancel when a Cancel label is
// given), the save dialog and the open dialog.
import { invoke } from './core';

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface MessageOptions {
  title?: string;
  kind?: 'info' | 'warning' | 'error';
  okLabel?: string;
  /** Giving it adds the Cancel button. */
  cancelLabel?: string;
}

export interface SaveOptions {
  title?: string;
  /** A full path, or a bare file name, which starts in the downloads folder. */
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface OpenOptions {
  title?: string;
  defaultPath?: string;
  directory?: boolean;
  filters?: DialogFilter[];
}

/** True only when OK was chosen; Cancel and closing the dialog give false. */
export function message(text: string, options: MessageOptions = {}): Promise<boolean> {
  return invoke<boolean>('dialog|message', { ...options, message: text });
}

/** The chosen path, or null when the dialog was cancelled. */
export function save(options: SaveOptions = {}): Promise<string | null> {
  return invoke<string | null>('dialog|save', { ...options });
}

/** The chosen path (a list of them with `multiple`), or null when cancelled. */
export function open(options: OpenOptions & { multiple: true }): Promise<string[] | null>;
export function open(options?: OpenOptions & { multiple?: false }): Promise<string | null>;
export function open(options: OpenOptions & { multiple?: boolean } = {}): Promise<string | string[] | null> {
  return invoke<string | string[] | null>('dialog|open', { ...options });
}
