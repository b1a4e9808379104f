// Command-line options of the contract service.
import type { DevServiceOptions } from './server';

const LARGE_DEFAULT = 10_000;

function wholeNumber(text: string | undefined, what: string, max: number): number {
  const n = Number(text);
  if (text === undefined || text === '' || !Number.isInteger(n) || n < 0 || n > max) {
    throw new Error(`${what} must be a whole number up to ${max}`);
  }
  return n;
}

/** `--port N`, `--large-mailbox [N]` (10 000 by default), `--no-email-verification`; `--x=N` works too. */
export function parseArguments(args: string[]): DevServiceOptions {
  const options: DevServiceOptions = {};
  for (let i = 0; i < args.length; i += 1) {
    const [flag, inline] = args[i]!.split('=', 2) as [string, string | undefined];
    switch (flag) {
      case '--port':
        options.port = wholeNumber(inline ?? args[++i], '--port', 65_535);
        break;
      case '--large-mailbox': {
        const next = inline ?? (/^\d+$/.test(args[i + 1] ?? '') ? args[++i] : undefined);
        options.largeMailbox = next === undefined ? LARGE_DEFAULT : wholeNumber(next, '--large-mailbox', 1_000_000);
        break;
      }
      case '--no-email-verification':
        options.emailVerification = false;
        break;
      default:
        throw new Error(`unknown argument ${args[i]}`);
    }
  }
  return options;
}
