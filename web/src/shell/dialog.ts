// Native dialogs: a message with OK (and Cancel when a Cancel label is
// given) and the save dialog.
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

/** True only when OK was chosen; Cancel and closing the dialog give false. */
export function message(text: string, options: MessageOptions = {}): Promise<boolean> {
  return invoke<boolean>('dialog|message', { ...options, message: text });
}

/** The chosen path, or null when the dialog was cancelled. */
export function save(options: SaveOptions = {}): Promise<string | null> {
  return invoke<string | null>('dialog|save', { ...options });
}
