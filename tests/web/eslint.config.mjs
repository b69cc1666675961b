// ESLint's recommended rules on every script of the tree; and the page's
// own scripts against the oldest engines it runs in (web/.browserslistrc):
// their language (es-x), and the browser's APIs they call (compat, from
// MDN's data). The floor script and the hosted page's first script, which
// must parse in every browser, are held to ES5. The tools', tests' and benchmarks' scripts run in Node.
import js from '@eslint/js';
import globals from 'globals';
import compat from 'eslint-plugin-compat';
import esX from 'eslint-plugin-es-x';

// The constants the page's builder puts in front of the scripts.
const BuiltConstants = Object.fromEntries(
  ['ModuleDigest', 'ModuleFile', 'ExpectedTexts', 'PageTitle', 'PagePolicy', 'Texts', 'Notes', 'Edition',
   'NoScriptMarkup', 'PageShape', 'MarkupIcon', 'Icon', 'WindowsMarkup', 'HostedEdition', 'FirstTexts'].map((name) => [name, 'readonly']));
const Browser = Object.fromEntries(
  ['window', 'document', 'navigator', 'getComputedStyle', 'requestAnimationFrame', 'setTimeout', 'performance',
   'Node', 'Element', 'HTMLScriptElement', 'Intl', 'WebAssembly', 'atob', 'TextEncoder', 'TextDecoder', 'fetch',
   'location', 'ResizeObserver', 'matchMedia', 'URL', 'caches', 'history', 'self']
    .map((name) => [name, 'readonly']));

export default [
  { ...js.configs.recommended, files: ['**/*.mjs', '**/*.js'] },
  {
    files: ['tools/**/*.mjs', 'tests/**/*.mjs', 'bench/**/*.mjs', 'cmake/**/*.mjs'],
    // Their functions that the drivers run in the page see the browser's globals.
    languageOptions: { ecmaVersion: 2024, sourceType: 'module', globals: { ...globals.node, ...globals.browser } },
    rules: { 'no-unused-vars': ['error', { caughtErrors: 'none' }] },
  },
  {
    files: ['web/*.mjs'],
    languageOptions: { ecmaVersion: 2021, sourceType: 'module', globals: { ...Browser, ...BuiltConstants } },
    plugins: { compat, 'es-x': esX },
    // Every call of a newer method's name, whatever it is called on: the
    // lint cannot tell an array from another object.
    settings: { 'es-x': { aggressive: true } },
    rules: {
      ...esX.configs['flat/restrict-to-es2021'].rules,
      'compat/compat': 'error',
      'no-undef': 'error',
    },
  },
  {
    files: ['web/sw.js'],
    languageOptions: { ecmaVersion: 2021, sourceType: 'script', globals: { ...globals.serviceworker, Edition: 'readonly' } },
    plugins: { compat, 'es-x': esX },
    rules: {
      ...esX.configs['flat/restrict-to-es2021'].rules,
      'compat/compat': 'error',
      'no-undef': 'error',
    },
  },
  {
    files: ['web/floor.js', 'web/first.js'],
    languageOptions: { ecmaVersion: 5, sourceType: 'script',
                       globals: { ...Browser, ...BuiltConstants, Promise: 'readonly' } },
    plugins: { compat, 'es-x': esX },
    rules: {
      ...esX.configs['flat/restrict-to-es5'].rules,
      'compat/compat': 'off',
      'no-undef': 'error',
    },
  },
];
