// Runs before the page's module, in any browser that runs scripts at all:
// written in the language every browser has read since 2009, so that it
// parses where the module does not.
//
// The page's module needs the engines named in web/.browserslistrc (its
// language is ES2021, and its calls are checked against those engines).
// Below them it may not even parse, and then the line for a copy whose
// script cannot run would show: the wrong cause. So this script looks for
// what that floor brings (module scripts, Promise.any and
// String.prototype.replaceAll with ES2021, Element.replaceChildren) and,
// where any of it is missing, shows the line saying the browser is too old
// in place of that one.
//
// It leaves its finding on the root element, data-floor="met" or "below",
// for the module: a copy in which the policy no longer lets this script run
// leaves none, which the module takes as damage.
(function () {
  var root = document.documentElement;
  // The features are only asked whether they are there.
  /* eslint-disable es-x/no-promise, es-x/no-promise-any, es-x/no-string-prototype-replaceall */
  var met = 'noModule' in document.createElement('script') &&
    typeof Promise === 'function' && typeof Promise.any === 'function' &&
    typeof String.prototype.replaceAll === 'function' &&
    typeof Element === 'function' && typeof Element.prototype.replaceChildren === 'function';
  /* eslint-enable es-x/no-promise, es-x/no-promise-any, es-x/no-string-prototype-replaceall */
  root.setAttribute('data-floor', met ? 'met' : 'below');
  if (met) return;
  var line = document.getElementById('Failure');
  if (!line) return;
  line.className = 'notice';
  line.textContent = TooOldText;
})();
