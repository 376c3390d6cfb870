// A stand-in for the waiting program's listener: the page's files with their compressed
// copies, and the call's WebSocket on /call handed to the test as a peer.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const {WebSocketServer} = require('ws');

const kTypes = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript',
                '.wasm': 'application/wasm', '.data': 'application/octet-stream',
                '.png': 'image/png', '.webmanifest': 'application/manifest+json'};
const kFiles = ['index.html', 'riverlink.js', 'riverlink.wasm', 'riverlink.data', 'favicon.png',
                'icon-192.png', 'icon-512.png', 'manifest.webmanifest'];

function startPageServer(pageDir, onCall) {
  const sent = {bytes: 0};
  const server = http.createServer((request, response) => {
    const name = request.url === '/' ? 'index.html' : request.url.slice(1).split('?')[0];
    if (!kFiles.includes(name)) {
      response.writeHead(404).end('not here\n');
      return;
    }
    const gzip = /\bgzip\b/.test(request.headers['accept-encoding'] || '') &&
                 fs.existsSync(path.join(pageDir, name + '.gz'));
    const body = fs.readFileSync(path.join(pageDir, gzip ? name + '.gz' : name));
    const headers = {'Content-Type': kTypes[path.extname(name)], 'Content-Length': body.length,
                     'Cache-Control': 'no-cache'};
    if (gzip) headers['Content-Encoding'] = 'gzip';
    response.writeHead(200, headers);
    response.end(body);
    sent.bytes += body.length;
  });
  const sockets = new WebSocketServer({noServer: true});
  server.on('upgrade', (request, socket, head) => {
    const host = request.headers.host;
    if (request.url !== '/call' || request.headers.origin !== `http://${host}`) {
      socket.destroy();
      return;
    }
    sockets.handleUpgrade(request, socket, head, (ws) => onCall(ws));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({server, port: server.address().port, sent,
                                                 close: () => { sockets.close(); server.close(); }}));
  });
}

module.exports = {startPageServer};
