#!/usr/bin/python3
"""The browser edition as a person uses it: the page opened in headless
Chromium (Debian's chromium with chromium-driver), driven by real mouse
clicks and key presses through WebDriver.

Environment (set by ctest):
  QUENLITH_PAGE       the built page, build-web/quenlith.html
  QUENLITH_PROBE      iterate-probe of the native build: the expected texts
  QUENLITH_FORMS      the folder of the program's forms (ui/)
  QUENLITH_ARTIFACTS  where screenshots go
"""
import functools
import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time
import unittest
import xml.etree.ElementTree as ET

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

PAGE = os.environ.get('QUENLITH_PAGE', '')
PROBE = os.environ.get('QUENLITH_PROBE', '')
FORMS = os.environ.get('QUENLITH_FORMS', '')
ARTIFACTS = os.environ.get('QUENLITH_ARTIFACTS', '')
CAPTION = '数值分析计算之Quenlith演示程序'


@functools.cache
def probe_texts():
    """The native engine's texts of iterates 1 to 13 with ".", as rows of six."""
    table = subprocess.run([PROBE, 'table'], check=True, capture_output=True, text=True).stdout.split('\n')
    rows = [line.split() for line in table if line.strip()][1:]
    patterns = '\n'.join(p for row in rows for p in row) + '\n'
    texts = subprocess.run([PROBE, 'text'], input=patterns, check=True, capture_output=True, text=True,
                           env=dict(os.environ, LC_ALL='C.UTF-8')).stdout.split('\n')
    assert len(rows) == 13 and len(texts) >= 78, (rows, texts)
    return [texts[k * 6:(k + 1) * 6] for k in range(13)]


def column(rows, i):
    return [row[i - 1] for row in rows]


def form_texts(name):
    """The texts of a form's controls, as the form holds them."""
    root = ET.parse(os.path.join(FORMS, name)).getroot()
    out = {'windowTitle': root.find('widget').find("property[@name='windowTitle']")[0].text}
    for w in root.iter('widget'):
        p = w.find("property[@name='text']")
        if p is not None:
            out[w.get('name')] = p[0].text or ''
    return out


def start_browser(lang='en-US', width=1280, height=800, mobile=False, extra=()):
    options = webdriver.ChromeOptions()
    options.binary_location = '/usr/bin/chromium'
    for flag in ('--headless=new', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
                 '--disable-background-networking', '--disable-component-update', '--disable-sync',
                 '--disable-dev-shm-usage', f'--lang={lang}', f'--window-size={width},{height}', *extra):
        options.add_argument(flag)
    options.add_experimental_option('prefs', {'intl.accept_languages': lang})
    options.set_capability('goog:loggingPrefs', {'browser': 'ALL', 'performance': 'ALL'})
    if mobile:
        options.add_experimental_option('mobileEmulation', {
            'deviceMetrics': {'width': 390, 'height': 844, 'pixelRatio': 3.0, 'touch': True, 'mobile': True}})
    profile = tempfile.mkdtemp(prefix='quenlith-chromium-')
    options.add_argument(f'--user-data-dir={profile}')
    driver = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)
    driver.quenlith_profile = profile
    return driver


def stop_browser(driver):
    try:
        driver.quit()
    finally:
        shutil.rmtree(driver.quenlith_profile, ignore_errors=True)


def page_url():
    return 'file://' + os.path.abspath(PAGE)


class PageTest(unittest.TestCase):
    lang = 'en-US'

    @classmethod
    def setUpClass(cls):
        if not os.path.isfile(PAGE):
            raise AssertionError(f'the page {PAGE!r} is not built: run scripts/web')
        cls.driver = start_browser(cls.lang)

    @classmethod
    def tearDownClass(cls):
        stop_browser(cls.driver)

    def setUp(self):
        self.driver.get(page_url())
        self.wait_for(lambda: self.js('return !document.getElementById("Form1").hidden'), 'the window to show')

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait_for(self, condition, what, seconds=10):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if condition():
                return
            time.sleep(0.05)
        self.fail(f'timed out waiting for {what}')

    def el(self, id_):
        return self.driver.find_element(By.ID, id_)

    def memo(self, i):
        return self.el(f'Memo{i}').get_property('value')

    def active(self):
        return self.js('return document.activeElement && document.activeElement.id')

    def keys(self, *keys):
        ActionChains(self.driver).send_keys(*keys).perform()

    def box_place(self):
        return self.js('const b = document.getElementById("AboutBox"); return [b.offsetLeft, b.offsetTop];')

    def move_box(self, dx, dy):
        caption = self.driver.find_element(By.CSS_SELECTOR, '#AboutBox .caption')
        ActionChains(self.driver).move_to_element(caption).click_and_hold().move_by_offset(dx, dy) \
            .release().perform()

    def box_shown(self):
        return self.el('AboutBox').is_displayed()

    def severe_log(self):
        return [e for e in self.driver.get_log('browser') if e['level'] == 'SEVERE']


class Window(PageTest):
    def test_title_headers_and_focus(self):
        self.assertEqual(self.driver.title, CAPTION)
        for i in range(1, 7):
            self.assertEqual(self.memo(i), f'x{i}')
            self.assertEqual(self.el(f'Memo{i}').get_attribute('aria-label'), f'x{i}')
        self.assertEqual(self.el('Button1').text, '开始')
        self.assertEqual(self.el('Button2').text, '退出')
        self.assertEqual(self.el('N1').text, '关于')
        self.assertEqual(self.active(), 'Button1')
        self.assertEqual(self.severe_log(), [])

    def test_controls_at_the_forms_places(self):
        root = ET.parse(os.path.join(FORMS, 'Unit1.ui')).getroot()
        client = self.el('Form1Client').rect
        for w in root.iter('widget'):
            g = w.find("property[@name='geometry']")
            if w.get('class') not in ('QPushButton', 'TMemo'):
                continue
            x, y, width, height = (int(g[0].find(k).text) for k in ('x', 'y', 'width', 'height'))
            r = self.el(w.get('name')).rect
            self.assertEqual((round(r['x'] - client['x']), round(r['y'] - client['y']), round(r['width']),
                              round(r['height'])), (x, y, width, height), w.get('name'))

    def test_one_press_gives_the_engines_texts_and_a_second_appends(self):
        expected = probe_texts()
        start = self.js('return performance.now()')
        self.el('Button1').click()
        print(f'one press of 开始 in Chromium, click to lines shown: '
              f'{self.js("return performance.now()") - start:.1f} ms (WebDriver round trip included)')
        for i in range(1, 7):
            self.assertEqual(self.memo(i).split('\n'), [f'x{i}'] + column(expected, i), f'x{i}')
        self.el('Button1').click()
        for i in range(1, 7):
            lines = self.memo(i).split('\n')
            self.assertEqual(len(lines), 1 + 26)
            self.assertEqual(lines[14:], lines[1:14])

    def test_press_timed_in_the_page(self):
        # The handler alone, measured inside the page: reported, not judged.
        ms = self.js('const t = performance.now(); document.getElementById("Button1").click();'
                     'return performance.now() - t;')
        print(f'one press of 开始 in Chromium, the handler alone: {ms:.2f} ms')
        self.assertEqual(len(self.memo(1).split('\n')), 14)

    def test_typed_text_stays_and_line_breaks_follow_the_desktop_rules(self):
        memo1, memo2, memo3 = self.el('Memo1'), self.el('Memo2'), self.el('Memo3')
        memo1.click()
        self.keys(Keys.END, ' typed')              # text that does not end in a line break
        memo2.click()
        self.keys(Keys.END, Keys.ENTER)            # text that ends in a line break
        memo3.click()
        ActionChains(self.driver).key_down(Keys.CONTROL).send_keys('a').key_up(Keys.CONTROL) \
            .send_keys(Keys.DELETE).perform()      # emptied
        self.assertEqual(self.memo(3), '')
        self.el('Button1').click()
        expected = probe_texts()
        self.assertEqual(self.memo(1), '\n'.join(['x1 typed'] + column(expected, 1)))
        self.assertEqual(self.memo(2), 'x2\n' + '\n'.join(column(expected, 2)) + '\n')
        self.assertEqual(self.memo(3), '\n'.join(column(expected, 3)) + '\n')

    def test_keyboard_tab_order_and_space_on_start(self):
        order = []
        for _ in range(8):
            order.append(self.active())
            self.keys(Keys.TAB)
        self.assertEqual(order, ['Button1', 'Button2'] + [f'Memo{i}' for i in range(1, 7)])
        self.el('Button1').click()          # by mouse, then by the keyboard
        self.assertEqual(self.active(), 'Button1')
        self.keys(Keys.SPACE)
        self.assertEqual(len(self.memo(6).split('\n')), 27)
        self.keys(Keys.ENTER)
        self.assertEqual(len(self.memo(6).split('\n')), 40)

    def test_f10_and_alt_reach_the_menu(self):
        self.keys(Keys.F10)
        self.assertEqual(self.active(), 'N1')
        self.keys(Keys.ESCAPE)
        self.assertEqual(self.active(), 'Button1')
        ActionChains(self.driver).key_down(Keys.ALT).key_up(Keys.ALT).perform()
        self.assertEqual(self.active(), 'N1')
        self.keys(Keys.ENTER)
        self.assertTrue(self.box_shown())
        self.assertEqual(self.active(), 'Edit1')
        # Enter went to the menu item, not to Start.
        self.assertEqual(self.memo(1), 'x1')

    def test_exit_ends_the_run(self):
        self.el('Button1').click()
        self.el('N1').click()
        self.move_box(0, 300)
        self.el('Button2').click()
        self.wait_for(lambda: self.js('return !document.getElementById("Ended").hidden'), 'the end line')
        self.assertIsNone(self.js('return document.getElementById("Form1")'))
        self.assertIsNone(self.js('return document.getElementById("AboutBox")'))
        self.assertEqual(self.el('Ended').text, '程序已退出，可以关闭此页面。')
        self.assertEqual(self.js('return document.body.innerText.trim()'), '程序已退出，可以关闭此页面。')
        self.assertEqual(self.active(), 'Ended')
        # Nothing else to do: the keys of the window do nothing now.
        self.keys(Keys.F10)
        self.assertEqual(self.active(), 'Ended')
        # A reload starts a new run.
        self.driver.refresh()
        self.wait_for(lambda: self.js('return !document.getElementById("Form1").hidden'), 'a new run')
        self.assertEqual(self.memo(1), 'x1')


class AboutBox(PageTest):
    def test_texts_as_in_the_form(self):
        self.el('N1').click()
        self.assertTrue(self.box_shown())
        form = form_texts('Unit2.ui')
        box = self.el('AboutBox')
        self.assertEqual(box.get_attribute('role'), 'dialog')
        self.assertEqual(self.js('return document.getElementById(document.getElementById("AboutBox")'
                                 '.getAttribute("aria-labelledby")).textContent'), form['windowTitle'])
        self.assertEqual(form['windowTitle'], '关于本软件')
        for name in ('ProductName', 'Version', 'Copyright', 'Comments', 'Label2', 'OKButton'):
            self.assertEqual(self.js(f'return document.getElementById("{name}").textContent'), form[name], name)
        self.assertEqual(self.el('Edit1').get_property('value'), form.get('Edit1', ''))
        self.assertTrue(self.el('Edit1').get_property('readOnly'))
        # The blanks and line breaks of the coefficients, one for one, and
        # shown as such (not folded by the layout).
        comments = self.js('return document.getElementById("Comments").textContent')
        self.assertEqual(comments.split('\n')[3], '-0.25 -0.5    3      -0.5  -0.25')
        self.assertEqual(comments.split('\n')[7], '   ')
        self.assertEqual(self.js('return getComputedStyle(document.getElementById("Comments")).whiteSpace'),
                         'pre-wrap')
        picture = self.js('const p = document.getElementById("ProgramIcon"); '
                          'return [p.complete, p.naturalWidth, p.naturalHeight, p.width, p.height];')
        self.assertEqual(picture, [True, 50, 50, 65, 57])

    def test_modeless_centred_then_where_it_was(self):
        self.el('N1').click()
        self.assertEqual(self.active(), 'Edit1')
        size = self.js('const b = document.getElementById("AboutBox"); return [b.offsetWidth, b.offsetHeight,'
                       'document.documentElement.clientWidth, document.documentElement.clientHeight];')
        w, h, vw, vh = size
        centred = self.box_place()
        self.assertEqual(centred, [max(0, (vw - w) // 2), max(0, (vh - h) // 2)])
        # Moved by its caption, off the buttons it covers here.
        self.move_box(-120, 200)
        moved = self.box_place()
        self.assertEqual(moved, [centred[0] - 120, centred[1] + 200])
        # The window stays usable.
        self.el('Button1').click()
        self.assertEqual(len(self.memo(1).split('\n')), 14)
        self.assertTrue(self.box_shown())
        # About while it is shown changes nothing.
        self.el('Memo2').click()
        self.el('N1').click()
        self.assertEqual(self.box_place(), moved)
        self.assertEqual(self.active(), 'Memo2')
        self.el('OKButton').click()
        self.assertFalse(self.box_shown())
        self.el('N1').click()
        self.assertTrue(self.box_shown())
        self.assertEqual(self.box_place(), moved)
        # The close box hides it too.
        self.el('AboutBoxClose').click()
        self.assertFalse(self.box_shown())

    def test_keys_in_the_box(self):
        self.el('N1').click()
        self.assertEqual(self.active(), 'Edit1')
        self.keys(Keys.ESCAPE)
        self.assertTrue(self.box_shown())
        self.keys(Keys.TAB)
        self.assertEqual(self.active(), 'OKButton')
        self.keys(Keys.TAB)
        self.assertEqual(self.active(), 'Edit1')
        self.keys(Keys.ENTER)                     # Enter in Edit1 clicks OK
        self.assertFalse(self.box_shown())
        self.el('N1').click()
        self.keys(Keys.TAB)
        self.keys(Keys.ENTER)                     # Enter on OK
        self.assertFalse(self.box_shown())
        self.el('N1').click()                     # the focus comes back where it was last
        self.assertEqual(self.active(), 'OKButton')
        self.keys(Keys.SPACE)                     # Space on OK
        self.assertFalse(self.box_shown())
        self.assertEqual(self.memo(1), 'x1')


class Separator(unittest.TestCase):
    """The decimal separator of the browser's first preferred language."""

    def first_value(self, lang):
        driver = start_browser(lang)
        try:
            driver.get(page_url())
            driver.find_element(By.ID, 'Button1').click()
            lines = driver.find_element(By.ID, 'Memo1').get_property('value').split('\n')
            language = driver.execute_script('return navigator.languages[0]')
            # A change of language reaches the next press.
            driver.execute_script('Object.defineProperty(navigator, "languages", {get: () => ["de-DE"]});'
                                  'window.dispatchEvent(new Event("languagechange"));')
            driver.find_element(By.ID, 'Button1').click()
            after = driver.find_element(By.ID, 'Memo1').get_property('value').split('\n')
            return language, lines, after
        finally:
            stop_browser(driver)

    def test_languages(self):
        dot = column(probe_texts(), 1)
        comma = [t.replace('.', ',') for t in dot]
        for lang, separator in (('de-DE', ','), ('en-US', '.'), ('ar', '.')):
            with self.subTest(lang=lang):
                language, lines, after = self.first_value(lang)
                self.assertEqual(language, lang)
                self.assertEqual(lines, ['x1'] + (comma if separator == ',' else dot))
                # Lines already shown keep their separator.
                self.assertEqual(after[:14], lines)
                self.assertEqual(after[14:], comma)


class Faults(unittest.TestCase):
    def run_page(self, url, before=None):
        driver = start_browser()
        try:
            if before:
                driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': before})
            driver.get(url)
            # Until the page has either failed or shown its window.
            settled = 'return !document.getElementById("Failure").hidden || !document.getElementById("Form1").hidden'
            end = time.monotonic() + 10
            while not driver.execute_script(settled) and time.monotonic() < end:
                time.sleep(0.05)
            return (driver.execute_script('return document.getElementById("Failure").hidden'),
                    driver.execute_script('return document.getElementById("Failure").textContent'),
                    driver.find_element(By.ID, 'Form1').is_displayed(),
                    driver.execute_script('return document.body.innerText.trim()'))
        finally:
            stop_browser(driver)

    def test_no_webassembly(self):
        # A browser without WebAssembly, as an older or locked-down one is.
        hidden, text, window, body = self.run_page(page_url(), 'delete globalThis.WebAssembly;')
        self.assertFalse(hidden)
        self.assertFalse(window)
        self.assertIn('WebAssembly', text)
        self.assertIn('此浏览器不支持', text)
        self.assertEqual(body, text)

    def test_broken_module(self):
        with open(PAGE, encoding='utf-8') as f:
            page = f.read()
        start = page.index('id="EngineModule">') + len('id="EngineModule">')
        broken = page[:start] + 'AGFzbQEAAAAB' + page[page.index('</script>', start):]
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, 'broken.html')
            with open(path, 'w', encoding='utf-8') as f:
                f.write(broken)
            hidden, text, window, body = self.run_page('file://' + path)
        self.assertFalse(hidden)
        self.assertFalse(window)
        self.assertIn('计算模块无法载入', text)
        self.assertEqual(body, text)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    requests = []

    def log_message(self, *args):
        pass

    def do_GET(self):
        QuietHandler.requests.append(self.path)
        super().do_GET()


class NoRequests(unittest.TestCase):
    """The page asks nothing of the network, from the disk or a web server."""

    def visit(self, driver, url):
        driver.get_log('performance')
        driver.get_log('browser')
        driver.get(url)
        driver.find_element(By.ID, 'Button1').click()
        driver.find_element(By.ID, 'N1').click()
        driver.find_element(By.ID, 'OKButton').click()
        time.sleep(0.5)
        resources = driver.execute_script(
            'return performance.getEntriesByType("resource").map(e => e.name)')
        sent = []
        for entry in driver.get_log('performance'):
            message = json.loads(entry['message'])['message']
            # Requests of the page's document (the browser's own pages, as
            # its new-tab page, load things of their own).
            if message['method'] == 'Network.requestWillBeSent' and message['params'].get('documentURL') == url:
                sent.append(message['params']['request']['url'])
        severe = [e for e in driver.get_log('browser') if e['level'] == 'SEVERE']
        return resources, sent, severe

    def test_from_the_disk_and_from_a_server(self):
        folder = os.path.dirname(os.path.abspath(PAGE))
        handler = functools.partial(QuietHandler, directory=folder)
        server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        driver = start_browser()
        try:
            resources, sent, severe = self.visit(driver, page_url())
            self.assertEqual(resources, [])
            self.assertEqual([u for u in sent if not u.startswith('data:')], [page_url()])
            self.assertEqual(severe, [])
            url = f'http://127.0.0.1:{server.server_address[1]}/{os.path.basename(PAGE)}'
            QuietHandler.requests.clear()
            resources, sent, severe = self.visit(driver, url)
            self.assertEqual(resources, [])
            self.assertEqual([u for u in sent if not u.startswith('data:')], [url])
            self.assertEqual(QuietHandler.requests, ['/' + os.path.basename(PAGE)])
            self.assertEqual(severe, [])
        finally:
            stop_browser(driver)
            server.shutdown()
            server.server_close()

    def test_size(self):
        size = os.path.getsize(PAGE)
        print(f'page size: {size} bytes')
        self.assertLessEqual(size, 100 * 1024)


class Screens(unittest.TestCase):
    """Screenshots on a desktop screen and on a phone, where the whole window
    scales to the screen's width."""

    def shoot(self, name, **kwargs):
        driver = start_browser(**kwargs)
        try:
            if not kwargs.get('mobile'):
                driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
                    'width': kwargs['width'], 'height': kwargs['height'], 'deviceScaleFactor': 1, 'mobile': False})
            driver.get(page_url())
            driver.find_element(By.ID, 'Button1').click()
            driver.find_element(By.ID, 'N1').click()
            if not kwargs.get('mobile'):
                # Moved off the window's buttons, as a person would.
                caption = driver.find_element(By.CSS_SELECTOR, '#AboutBox .caption')
                ActionChains(driver).move_to_element(caption).click_and_hold().move_by_offset(0, 200) \
                    .release().perform()
            layout = driver.execute_script(
                'const r = document.getElementById("Memo6").getBoundingClientRect();'
                'return [document.documentElement.clientWidth, r.right, window.devicePixelRatio,'
                'visualViewport.scale, window.innerWidth];')
            os.makedirs(ARTIFACTS, exist_ok=True)
            driver.save_screenshot(os.path.join(ARTIFACTS, name))
            return layout
        finally:
            stop_browser(driver)

    def test_desktop(self):
        width, right, ratio, _, inner = self.shoot('web-1280x800.png', width=1280, height=800)
        self.assertEqual((width, inner, ratio), (1280, 1280, 1))
        self.assertLessEqual(right, width)

    def test_phone(self):
        width, right, ratio, scale, inner = self.shoot('web-phone-390x844.png', mobile=True)
        # A layout viewport of the window's width, scaled to the screen.
        self.assertEqual(ratio, 3)
        self.assertLessEqual(abs(width - inner), 1)
        self.assertGreater(width, 800)
        self.assertLessEqual(right, width)


if __name__ == '__main__':
    unittest.main(verbosity=2)
