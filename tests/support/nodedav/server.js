// node webdav-server for the interoperability tests, started by the C++
// launcher as: node server.js SETTINGS.json
// The settings file names the folder to serve, the port, the one account
// and the idle keep-alive time in seconds (0: node's default).
// The folder is served at /dav/ for everybody and at /auth/ only with
// Basic credentials of that account.
'use strict';
const fs = require('fs');
const webdav = require('webdav-server').v2;

const settings = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));

// Basic instead of the default Digest, so that a client sending Basic
// credentials is not refused on /dav/ as well.
const users = new webdav.SimpleUserManager();
users.addUser(settings.user, settings.password, false);

const server = new webdav.WebDAVServer({
  hostname: '127.0.0.1',
  port: settings.port,
  httpAuthentication: new webdav.HTTPBasicAuthentication(users, 'DAV auth'),
});

// Requests to /auth/ from the anonymous (default) user are refused.
server.beforeRequest((ctx, next) => {
  const path = ctx.requested.path.toString();
  if ((path === '/auth' || path.startsWith('/auth/')) && (!ctx.user || ctx.user.isDefaultUser)) {
    ctx.setCode(webdav.HTTPCodes.Unauthorized);
    ctx.exit();
    return;
  }
  next();
});

const mount = (prefix, done) => server.setFileSystem(prefix, new webdav.PhysicalFileSystem(settings.root), done);

mount('/dav', () => mount('/auth', () => {
  server.start((httpServer) => {
    if (settings.keepAliveTimeout > 0)
      httpServer.keepAliveTimeout = settings.keepAliveTimeout * 1000;
    process.stdout.write(`nodedav listening on 127.0.0.1:${settings.port}\n`);
  });
}));

const stop = () => server.stop(() => process.exit(0));
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
