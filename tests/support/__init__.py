"""What the suites and the benchmark share, found through PYTHONPATH=tests
(scripts/lib/python, which they all run on, sets it): each module does one
job."""
