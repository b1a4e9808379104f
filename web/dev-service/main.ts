// `npm run dev-service [-- --port N] [--large-mailbox [N]] [--no-email-verification]`
// The first line of output is the address; each demo sign-in follows as one JSON line.
import { startDevService, type DevServiceOptions } from './server';

const LARGE_DEFAULT = 10_000;

function fail(message: string): never {
  process.stderr.write(`dev-service: ${message}\n`);
  process.exit(2);
}

function wholeNumber(text: string | undefined, what: string, max: number): number {
  const n = Number(text);
  if (text === undefined || text === '' || !Number.isInteger(n) || n < 0 || n > max) fail(`${what} must be a whole number up to ${max}`);
  return n;
}

export function parseArguments(args: string[]): DevServiceOptions {
  const options: DevServiceOptions = {};
  for (let i = 0; i < args.length; i += 1) {
    const [flag, inline] = args[i]!.split('=', 2) as [string, string | undefined];
    const value = () => inline ?? args[++i];
    switch (flag) {
      case '--port':
        options.port = wholeNumber(value(), '--port', 65_535);
        break;
      case '--large-mailbox': {
        const next = inline ?? (args[i + 1] !== undefined && /^\d+$/.test(args[i + 1]!) ? args[++i] : undefined);
        options.largeMailbox = next === undefined ? LARGE_DEFAULT : wholeNumber(next, '--large-mailbox', 1_000_000);
        break;
      }
      case '--no-email-verification':
        options.emailVerification = false;
        break;
      default:
        fail(`unknown argument ${args[i]}`);
    }
  }
  return options;
}

const service = await startDevService(parseArguments(process.argv.slice(2)));
process.stdout.write(`${service.url}\n`);
for (const { email, password } of service.accounts) process.stdout.write(`${JSON.stringify({ email, password })}\n`);

const stop = () => void service.close().then(() => process.exit(0));
process.on('SIGINT', stop);
process.on('SIGTERM', stop);
