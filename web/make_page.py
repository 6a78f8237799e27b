"""Makes the page one file that plays from the disk, where a browser fetches nothing: the
script goes inside it, and the WebAssembly too, gzipped and in base64 (half the size of
plain base64), for the page to unpack with the browser's own DecompressionStream.

Usage: make_page.py SHELL_PAGE SCRIPT WASM OUT   (the same bytes each time from the same input)
"""
import base64
import gzip
import os
import sys


def main(shell_page, script, wasm, out):
    with open(shell_page, encoding='utf-8') as f:
        page = f.read()
    with open(script, encoding='utf-8') as f:
        code = f.read()
    with open(wasm, 'rb') as f:
        packed = base64.b64encode(gzip.compress(f.read(), 9, mtime=0)).decode('ascii')
    tag = f'<script async type="text/javascript" src="{os.path.basename(script)}"></script>'
    if page.count(tag) != 1:
        sys.exit(f'make_page.py: {shell_page} does not load {script} once')
    if '</script' in code:
        sys.exit(f'make_page.py: {script} holds "</script", which would end it early')
    inline = (f'<script type="application/gzip" id="wasm">{packed}</script>\n'
              f'<script>{code}</script>')
    with open(out, 'w', encoding='utf-8', newline='\n') as f:
        f.write(page.replace(tag, inline))


if __name__ == '__main__':
    if len(sys.argv) != 5:
        sys.exit(__doc__.strip().splitlines()[-1])
    main(*sys.argv[1:])
