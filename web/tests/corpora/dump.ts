// The corpora as JSON on standard output, for the tests of the real window,
// which are not written in TypeScript.
import { clobberingMessages, ONLY_A_CLOBBERED_FORM } from './clobbering';
import { features } from './features';
import { publicXssVectors } from './publicXss';

process.stdout.write(JSON.stringify({ publicXss: publicXssVectors, clobbering: [...clobberingMessages(), ONLY_A_CLOBBERED_FORM], features }));
