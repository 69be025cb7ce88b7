#!/bin/zsh -l
# Opens JupyterLab on this folder's notebooks. Double-click it in the Finder.
cd "${0:A:h}" || exit 1
if [ ! -x .venv/bin/jupyter-lab ]; then
  echo "This project isn't set up yet. Run the Jupyter step of the setup app again."
  exit 1
fi
exec .venv/bin/jupyter-lab --notebook-dir=notebooks
