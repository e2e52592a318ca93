// The studio's controllers as one typed record: each controller's type is what
// its factory returns.
import { ASSISTANT_FACTORIES, type AssistantControllers, type AssistantFactories } from '../../assistant/assembly/assistantAssembly';
import { MEDIA_FACTORIES, type MediaControllers, type MediaFactories } from '../../media/assembly/mediaAssembly';
import { lateRecord } from '../../kit/lateRecord';
import { SCENE_FACTORIES, type SceneControllers, type SceneFactories } from '../../scene/assembly/sceneAssembly';
import { PROJECT_FACTORIES, type ProjectControllers, type ProjectFactories } from '../project/projectAssembly';
import { SETTINGS_FACTORIES, type SettingsControllers, type SettingsFactories } from '../settings/settingsAssembly';
import { CONTROLLER_ORDER } from './controllerOrder';

export type ControllerFactories = ProjectFactories & SceneFactories & MediaFactories & SettingsFactories & AssistantFactories;
export type Controllers = ProjectControllers & SceneControllers & MediaControllers & SettingsControllers & AssistantControllers;
export type ControllerName = keyof Controllers;

export const CONTROLLER_FACTORIES: ControllerFactories = {
  ...PROJECT_FACTORIES,
  ...SCENE_FACTORIES,
  ...MEDIA_FACTORIES,
  ...SETTINGS_FACTORIES,
  ...ASSISTANT_FACTORIES,
};

/** The studio's record; see lateRecord. */
export const controllerRecord = () => lateRecord<Controllers>(CONTROLLER_ORDER);
