// `npm run dev-service [-- --port N] [--large-mailbox [N]] [--no-email-verification]`
// The first line of output is the address; each demo sign-in follows as one JSON line.
import { parseArguments } from './options';
import { startDevService, type DevServiceOptions } from './server';

let options: DevServiceOptions;
try {
  options = parseArguments(process.argv.slice(2));
} catch (error) {
  process.stderr.write(`dev-service: ${(error as Error).message}\n`);
  process.exit(2);
}

let service: Awaited<ReturnType<typeof startDevService>>;
try {
  service = await startDevService(options);
} catch (error) {
  // Most often an earlier service still runs: one clear line, not a stack trace.
  if ((error as NodeJS.ErrnoException).code === 'EADDRINUSE') {
    process.stderr.write(`dev-service: port ${options.port ?? 8787} on 127.0.0.1 is already in use; stop what holds it or pick another port\n`);
    process.exit(1);
  }
  throw error;
}
process.stdout.write(`${service.url}\n`);
for (const { email, password } of service.accounts) process.stdout.write(`${JSON.stringify({ email, password })}\n`);

const stop = () => void service.close().then(() => process.exit(0));
process.on('SIGINT', stop);
process.on('SIGTERM', stop);
