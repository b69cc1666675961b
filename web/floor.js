// Runs before the page's module, in any browser that runs scripts at all:
// written in the language every browser has read since 2009, so that it
// parses where the module does not.
//
// The page's module needs the engines named in web/.browserslistrc (its
// language is ES2021, and its calls are checked against those engines).
// Below them it may not even parse, and then the line for a copy whose
// script did not run would show: the wrong cause. So this script looks for
// what that floor brings (module scripts, Promise.any and
// String.prototype.replaceAll with ES2021, Element.replaceChildren) and,
// where any of it is missing, shows the line saying the browser is too old
// in place of that one.
//
// It leaves its finding on the root element, data-floor="met" or "below",
// for the module: a copy in which the policy no longer lets this script run
// leaves none, which the module takes as damage.
//
// Where it runs, scripts run, so a module that has not started by the time
// the document is parsed (a module runs before that) was turned away on its
// own: its bytes are not those built (damage), or, in the hosted edition,
// the site lacks its file (or answers with a web page in its place), serves
// it as something other than JavaScript, cannot be reached, or lets this
// script run and not that one. This script then says which.
//
// From here on a script decides what the page shows, so the markup's own
// line for a copy whose scripts did not run goes: it would otherwise show
// while the module makes its checks, where these take long.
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
  var line = document.getElementById('Failure');
  if (!met) {
    if (line) {
      line.className = 'notice';
      line.textContent = Texts.tooOld;
    }
    return;
  }
  if (line) line.hidden = true;

  // One line in place of everything else on the page.
  function Show(text) {
    var body = document.body;
    while (body.firstChild) body.removeChild(body.firstChild);
    var p = document.createElement('p');
    p.id = 'Failure';
    p.className = 'notice';
    p.setAttribute('role', 'alert');
    p.textContent = text;
    body.appendChild(p);
  }

  // A line of Texts with its {name}s filled in.
  function Text(name, fills) {
    var text = Texts[name];
    for (var key in fills) text = text.split('{' + key + '}').join(fills[key]);
    return text;
  }

  // The hosted edition's module file: what the site gives for it. Only a
  // file that is there, of its type, is held to the bytes the page names:
  // damaged where they differ, and where they do not, turned away by the
  // site's policy.
  function WhyNotRun(script, tell) {
    var name = script.getAttribute('src');
    fetch(name, { cache: 'no-store' }).then(function (response) {
      var type = (response.headers.get('Content-Type') || '').split(';')[0].trim().toLowerCase();
      if (!response.ok) tell(Text('missing', { file: name, status: response.status }));
      else if (type === 'text/html') tell(Text('missingPage', { file: name }));
      else if (!/^(text|application)\/(javascript|ecmascript|x-javascript)$/.test(type)) tell(Text('type', { file: name, type: type || '?', ext: '.js', wanted: 'text/javascript' }));
      else {
        fetch(name, { cache: 'no-store', integrity: script.integrity }).then(function () {
          tell(Texts.policy);
        }, function () {
          tell(Texts.damaged);
        });
      }
    }, function () {
      tell(Text('unreachable', { file: name }));
    });
  }

  document.addEventListener('DOMContentLoaded', function () {
    if (root.hasAttribute('data-started')) return;
    var script = HostedEdition ? document.querySelector('script[type="module"][src]') : null;
    if (script) WhyNotRun(script, Show);
    else Show(Texts.damaged);
  });
})();
