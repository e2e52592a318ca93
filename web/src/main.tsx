import './styles/index.css';
import { startStudio } from './shell/start-studio';

startStudio();
