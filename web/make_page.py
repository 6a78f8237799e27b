"""Makes the page one file that plays from the disk, where a browser fetches nothing: the
script goes inside it, and the WebAssembly too, in base64. (Gzipped it would take half the
room, but unpacking it through a stream made the page slower to start and heavier.)

Usage: make_page.py SHELL_PAGE SCRIPT WASM OUT   (the same bytes each time from the same input)
"""
import base64
import os
import sys


def main(shell_page, script, wasm, out):
    with open(shell_page, encoding='utf-8') as f:
        page = f.read()
    with open(script, encoding='utf-8') as f:
        code = f.read()
    with open(wasm, 'rb') as f:
        packed = base64.b64encode(f.read()).decode('ascii')
    tag = f'<script async type="text/javascript" src="{os.path.basename(script)}"></script>'
    if page.count(tag) != 1:
        sys.exit(f'make_page.py: {shell_page} does not load {script} once')
    if '</script' in code:
        sys.exit(f'make_page.py: {script} holds "</script", which would end it early')
    inline = (f'<script type="application/wasm" id="wasm">{packed}</script>\n'
              f'<script>{code}</script>')
    with open(out, 'w', encoding='utf-8', newline='\n') as f:
        f.write(page.replace(tag, inline))


if __name__ == '__main__':
    if len(sys.argv) != 5:
        sys.exit(__doc__.strip().splitlines()[-1])
    main(*sys.argv[1:])
