// The local HTTPS server of the Windows HTTP tests: the exam site with the answers those tests
// ask for. Usage: node http_site.mjs PKI HTTPS_PORT PLAIN_PORT DEV_PORT; prints "ready" once it
// listens and runs until SIGTERM.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startExamSite } from '../../tools/exam_site.mjs';

const [pki, httpsPort, plainPort, devPort] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const site = await startExamSite({
  pki,
  staticDir: path.join(here, '..', 'e2e', 'site'),
  httpsPort: Number(httpsPort),
  plainPort: Number(plainPort),
  devPort: Number(devPort),
});
site.route('/answer', { type: 'text/plain', body: 'the answer' });
site.route('/missing', { status: 404, type: 'text/plain', body: 'missing' });
site.route('/moved', { redirect: '/answer' });
site.route('/to-plain', { redirect: `http://127.0.0.1:${plainPort}/answer` });
// Answers nothing, ever: the client's time-out must end the exchange.
site.route('/silent', () => {});
// Sends the head of a 200 and nothing after it: the time-out comes while the body is awaited.
site.route('/stalls-after-head', (req, res) => {
  res.writeHead(200, { 'Content-Type': 'application/json' });
  res.flushHeaders();
});
console.log('ready');
const stop = async () => {
  await site.stop();
  process.exit(0);
};
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
