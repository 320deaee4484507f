# The layers of the application, lowest first: each is one folder, one
# library, and (where they exist) one folder of tests and one of benchmarks.
# The top-level list file, tests/ and bench/ all walk this one list.
set(FLUXA_LAYERS core engine processing gui explorer tabs calibration app)

# What each layer may include, from the arrows of the design: a layer names
# the folders it may include (itself among them). An include of another
# folder of the source tree fails the layer check (cmake/checkLayers.cmake).
set(FLUXA_ALLOWED_core core)
set(FLUXA_ALLOWED_engine engine)
set(FLUXA_ALLOWED_processing processing core engine)
set(FLUXA_ALLOWED_gui gui core)
# The explorer, the tabs and the calibration tool stand side by side: none
# includes another, nor the main window (they reach it through
# gui/gFluxaServices.h).
set(FLUXA_ALLOWED_explorer explorer gui core processing engine)
set(FLUXA_ALLOWED_tabs tabs gui core processing engine)
set(FLUXA_ALLOWED_calibration calibration gui core processing engine)
set(FLUXA_ALLOWED_app app explorer tabs calibration gui core processing engine)

# Layers that must stay free of Qt: no Qt header and no QCustomPlot.
set(FLUXA_QT_FREE engine)

# Libraries kept inside one layer's own code: <prefix>=<layer>, included
# only from that layer's .cpp files and private (*_p.h) headers.
set(FLUXA_PRIVATE_INCLUDES opencv2=engine rapidjson=core)
