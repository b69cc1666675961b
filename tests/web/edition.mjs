// What the page's tests share: the engine they run in, the built page and
// its module, the source tree, and the window's caption, the one name of
// each, from the environment ctest gives (tests/web/CMakeLists.txt) and the
// tests' own table of what the windows show.
//
//   QUENLITH_ENGINE     chromium, firefox or webkit
//   QUENLITH_PAGE       the built one-file page, build-web/quenlith.html:
//                       hosted/ (the installable edition) and its zip beside it
//   QUENLITH_MODULE     the page's module; the manifest's icons beside it
//   QUENLITH_PROBE      iterate-probe of the native build
//   QUENLITH_FORMS      the folder of the program's forms (ui/)
//   QUENLITH_SOURCES    the source tree
//   QUENLITH_ARTIFACTS  where screenshots go
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { ExpectedWindow } from './expected_windows.mjs';

export const ENGINE = process.env.QUENLITH_ENGINE ?? 'chromium';
export const PAGE = path.resolve(process.env.QUENLITH_PAGE ?? 'build-web/quenlith.html');
export const PAGE_URL = pathToFileURL(PAGE).href;
export const HOSTED = path.join(path.dirname(PAGE), 'hosted');
export const ZIP = path.join(path.dirname(PAGE), 'quenlith-hosted.zip');
export const MODULE = path.resolve(process.env.QUENLITH_MODULE ?? 'build-web/web/quenlith.wasm');
export const PROBE = process.env.QUENLITH_PROBE ?? '';
export const FORMS = process.env.QUENLITH_FORMS ?? 'ui';
export const SOURCES = path.resolve(process.env.QUENLITH_SOURCES ?? '.');
export const ARTIFACTS = process.env.QUENLITH_ARTIFACTS ?? 'build/artifacts';
// The main window's caption, which is the page's title.
export const CAPTION = ExpectedWindow('Form1').title;
