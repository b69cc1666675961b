"""The browser edition's builder, in parts that change one at a time:

- forms: the program's Qt Designer forms as the page's markup and places;
- bundle: the page's modules as one script, in ASCII;
- lines: the lines the page shows about itself (web/lines.json);
- editions: the one file and the hosted edition made of those, and the
  hosted edition's zip.

web/build_page.py is the command that runs them.
"""
