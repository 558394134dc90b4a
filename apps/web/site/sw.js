// SPDX-License-Identifier: GPL-3.0-or-later
// The page's service worker: keeps the site's files so that the page plays
// offline after its first visit. Every file but the page itself has its
// content's hash in its name, so a kept copy is right for ever and is answered
// from the cache; the page is asked of the network first (so a new build is
// seen at once) and answered from the cache only when the network fails.
// A new build changes this file (its list and version), so the browser
// installs the new worker, which keeps the new files and drops the old ones.
'use strict';

// Filled in when the site is assembled: the files to keep, by their names.
const site = /*site*/ { version: 'unassembled', files: [] } /*site*/;
const cacheName = `vozizora-${site.version}`;
const kept = new Set(site.files);

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches.open(cacheName)
      .then((cache) => cache.addAll(site.files.map((f) => new Request(f, { cache: 'reload' }))))
      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(
        names.filter((n) => n.startsWith('vozizora-') && n !== cacheName).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  let name = url.pathname.slice(scope.pathname.length);
  if (name === '' || name === 'index.html') name = './';
  if (!kept.has(name) || url.search) return;
  if (name === './') {
    event.respondWith(
      fetch(request).catch(() => caches.open(cacheName).then((c) => c.match('./')).then((r) => r || Response.error())));
    return;
  }
  event.respondWith(
    caches.open(cacheName).then((cache) => cache.match(request).then((hit) => hit || fetch(request))));
});
